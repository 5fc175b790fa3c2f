// Lexical Windows path handling. A path splits into a volume ("C:",
// "\\server\share", or nothing), an optional root separator and elements.
#include "core/path_text.hpp"

#include <cstddef>
#include <vector>

namespace qiv {
namespace {

// The elements are views into the text given to split(), so that text must outlive this struct;
// the volume is a copy because its separators are rewritten.
struct SplitPath {
    std::string volume;  // "C:" or "\\server\share", separators as '\'
    bool rooted = false;
    std::vector<std::string_view> elements;
};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the volume at the start of `path`: a drive letter and colon,
// or a UNC prefix "\\server\share" (both names non-empty).
std::size_t volumeLength(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0])) return 2;
    if (path.size() >= 5 && isPathSeparator(path[0]) && isPathSeparator(path[1]) && !isPathSeparator(path[2])) {
        std::size_t server = 2;
        while (server < path.size() && !isPathSeparator(path[server])) ++server;
        // A server without a share is no volume: "\\server" gives length 0, reads as an ordinary
        // rooted path and cleans to "\server".
        if (server + 1 < path.size() && !isPathSeparator(path[server + 1])) {
            std::size_t share = server + 1;
            while (share < path.size() && !isPathSeparator(path[share])) ++share;
            return share;
        }
    }
    return 0;
}

SplitPath split(std::string_view path) {
    SplitPath result;
    const std::size_t volume = volumeLength(path);
    result.volume.assign(path.substr(0, volume));
    for (char& c : result.volume) {
        if (c == '/') c = '\\';
    }
    std::string_view rest = path.substr(volume);
    // A UNC volume is always rooted: "\\server\share" means its root.
    result.rooted = (volume > 2) || (!rest.empty() && isPathSeparator(rest.front()));
    std::size_t start = 0;
    // The bound includes rest.size(), so an empty rest or a trailing separator yields one last
    // empty element, which is dropped; start then passes the end and the loop stops.
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !isPathSeparator(rest[end])) ++end;
        const std::string_view element = rest.substr(start, end - start);
        if (element.empty() || element == ".") {
            // Repeated separators and "." elements go.
        } else if (element == "..") {
            // A ".." that was kept cannot be cancelled by the next one: "a\..\..\b" drops "a",
            // keeps the second ".." and ends as "..\b".
            if (!result.elements.empty() && result.elements.back() != "..") {
                result.elements.pop_back();
            } else if (!result.rooted) {
                result.elements.push_back(element);  // nothing to climb out of yet
            }
            // At a root, ".." stays at the root.
        } else {
            result.elements.push_back(element);
        }
        start = end + 1;
    }
    return result;
}

// The root separator is written only when the path had a root, so the drive-relative "C:a" stays
// "C:a" and does not turn into "C:\a".
std::string assemble(const SplitPath& parts) {
    std::string out = parts.volume;
    if (parts.rooted) out += '\\';
    for (std::size_t i = 0; i < parts.elements.size(); ++i) {
        if (i > 0) out += '\\';
        out += parts.elements[i];
    }
    if (out.empty()) return ".";
    return out;
}

}  // namespace

std::string_view pathVolume(std::string_view path) { return path.substr(0, volumeLength(path)); }

std::string cleanPath(std::string_view path) { return assemble(split(path)); }

std::string joinPath(std::initializer_list<std::string_view> elements) {
    std::string joined;
    for (const std::string_view element : elements) {
        if (element.empty()) continue;
        // Added even where an element already has a separator, since cleaning collapses the
        // repeat; it also roots a bare drive: "C:" and "a" give "C:\a".
        if (!joined.empty()) joined += '\\';
        joined += element;
    }
    // Returned before cleaning, which would turn the empty text into ".".
    if (joined.empty()) return joined;
    return cleanPath(joined);
}

std::string directoryPart(std::string_view path) {
    std::size_t end = path.size();
    const std::size_t volume = volumeLength(path);
    while (end > volume && !isPathSeparator(path[end - 1])) --end;
    // The cut keeps the separator before the last element, otherwise "C:\qiv.exe" would give the
    // drive-relative "C:". A bare file name leaves nothing and gives ".", and "C:\a\" gives
    // "C:\a".
    return cleanPath(path.substr(0, end));
}

std::string toForwardSlashes(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

}  // namespace qiv
