// Lexical construction of \\?\ paths.
#include "core/extended_path.hpp"

#include "core/path_text.hpp"

namespace qiv {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool hasDrive(std::string_view path) { return pathVolume(path).size() == 2; }

bool isUnc(std::string_view path) { return path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1]); }

// Setting bit 0x20 folds ASCII case, so 'C' (0x43) and 'c' (0x63) compare equal. This holds for
// letters only.
bool sameDriveLetter(char a, char b) { return (a | 0x20) == (b | 0x20); }

// The order of the tests matters: a share or prefixed path also begins with a separator, so it
// must be caught before the rooted case, which would put the current volume in front of it.
std::string absoluteOf(std::string_view path, const std::string& current) {
    if (isUnc(path)) return std::string(path);
    if (hasDrive(path)) {
        if (path.size() > 2 && isPathSeparator(path[2])) return std::string(path);
        const std::string_view rest = path.substr(2);
        // With the current folder "C:\a", "c:x" joins to "C:\a\x", while "D:x" becomes "D:\x".
        if (hasDrive(current) && sameDriveLetter(current[0], path[0])) return joinPath({current, rest});
        return std::string(path.substr(0, 2)) + "\\" + std::string(rest);
    }
    if (!path.empty() && isPathSeparator(path[0])) return std::string(pathVolume(current)) + std::string(path);
    return joinPath({current, path});
}

}  // namespace

std::string withoutExtendedPrefix(std::string_view path) {
    if (startsWith(path, "\\\\?\\UNC\\")) return "\\\\" + std::string(path.substr(8));
    // Without a drive after the prefix, the remainder would not be an absolute path, so such a
    // path keeps its prefix.
    if (startsWith(path, "\\\\?\\") && hasDrive(path.substr(4))) return std::string(path.substr(4));
    return std::string(path);
}

bool dependsOnCurrentFolder(std::string_view path) {
    // A prefixed path starts with two separators, as a share does.
    if (isUnc(path)) return false;
    return !(hasDrive(path) && path.size() > 2 && isPathSeparator(path[2]));
}

std::string extendedPathText(std::string_view path, std::string_view currentFolder) {
    if (startsWith(path, "\\\\?\\") || startsWith(path, "\\\\.\\")) return std::string(path);
    // Cleaning comes before prefixing, because the system does not resolve "." or ".." in a
    // prefixed path.
    const std::string cleaned = cleanPath(absoluteOf(path, withoutExtendedPrefix(currentFolder)));
    if (isUnc(cleaned)) return "\\\\?\\UNC\\" + cleaned.substr(2);
    return "\\\\?\\" + cleaned;
}

}  // namespace qiv
