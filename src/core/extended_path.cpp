// Lexical construction of \\?\ paths.
#include "core/extended_path.hpp"

#include "core/path_text.hpp"

namespace qiv {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool hasDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0]); }

bool isUnc(std::string_view path) {
    return path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1]);
}

bool sameDriveLetter(char a, char b) { return (a | 0x20) == (b | 0x20); }

// The current directory without a prefix of its own, so it can be joined.
std::string plainDirectory(std::string_view directory) {
    if (startsWith(directory, "\\\\?\\UNC\\")) return "\\\\" + std::string(directory.substr(8));
    if (startsWith(directory, "\\\\?\\")) return std::string(directory.substr(4));
    return std::string(directory);
}

// The volume of an absolute path: "C:" or "\\server\share".
std::string volumeOf(std::string_view absolute) {
    if (hasDrive(absolute)) return std::string(absolute.substr(0, 2));
    if (isUnc(absolute)) {
        std::size_t end = 2;
        for (int separators = 0; end < absolute.size(); ++end) {
            if (isPathSeparator(absolute[end]) && ++separators == 2) break;
        }
        return std::string(absolute.substr(0, end));
    }
    return {};
}

std::string absoluteOf(std::string_view path, const std::string& current) {
    if (isUnc(path)) return std::string(path);
    if (hasDrive(path)) {
        if (path.size() > 2 && isPathSeparator(path[2])) return std::string(path);
        const std::string_view rest = path.substr(2);
        if (hasDrive(current) && sameDriveLetter(current[0], path[0])) return joinPath({current, rest});
        return std::string(path.substr(0, 2)) + "\\" + std::string(rest);
    }
    if (!path.empty() && isPathSeparator(path[0])) return volumeOf(current) + std::string(path);
    return joinPath({current, path});
}

}  // namespace

std::string extendedPathText(std::string_view path, std::string_view currentDirectory) {
    if (startsWith(path, "\\\\?\\") || startsWith(path, "\\\\.\\")) return std::string(path);
    const std::string cleaned = cleanPath(absoluteOf(path, plainDirectory(currentDirectory)));
    if (isUnc(cleaned)) return "\\\\?\\UNC\\" + cleaned.substr(2);
    return "\\\\?\\" + cleaned;
}

}  // namespace qiv
