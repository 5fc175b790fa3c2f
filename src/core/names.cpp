// Name tests for driver packages and archive members.
#include "core/names.hpp"

#include <cstddef>

namespace qiv {
namespace {

constexpr std::uint8_t kHostMsDos = 0;
constexpr std::uint8_t kHostUnix = 3;
constexpr std::uint8_t kHostNtfs = 11;
constexpr std::uint8_t kHostVfat = 14;
constexpr std::uint8_t kHostOsX = 19;

constexpr std::uint32_t kMsDosDirectory = 0x10;
constexpr std::uint32_t kUnixTypeMask = 0xF000;
constexpr std::uint32_t kUnixDirectory = 0x4000;

constexpr std::uint32_t kAttributeDirectory = 0x10;
constexpr std::uint32_t kAttributeReparsePoint = 0x400;
constexpr std::uint32_t kReparseTagNameSurrogate = 0x20000000;

// Beside the characters 0-31, what no Win32 name holds (the system refuses
// such a name as invalid): ':' names a stream, the others are wildcards,
// redirections and quotes to the Win32 layer.
constexpr std::string_view kNoWin32Name = "<>:\"|?*";

// Only ASCII letters have a second case: '$' - 32 is a control character.
bool lowerEquals(char c, char lower) {
    const bool letter = lower >= 'a' && lower <= 'z';
    return c == lower || (letter && c == lower - ('a' - 'A'));
}

// `text` is `lower` in any ASCII case.
bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!lowerEquals(text[i], lower[i])) return false;
    }
    return true;
}

bool isDeviceName(std::string_view base) {
    for (const std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
        if (equalsIgnoringCase(base, device)) return true;
    }
    if (base.size() < 4) return false;
    const std::string_view stem = base.substr(0, 3);
    if (!equalsIgnoringCase(stem, "com") && !equalsIgnoringCase(stem, "lpt")) return false;
    const std::string_view number = base.substr(3);
    if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
    // Superscript one, two and three in UTF-8: U+00B9, U+00B2, U+00B3.
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool pieceSafe(std::string_view piece) {
    if (piece == ".") return true;
    if (piece.empty() || piece == "..") return false;
    if (piece.find(':') != std::string_view::npos) return false;
    if (piece.back() == '.' || piece.back() == ' ') return false;
    // Win32 paths look for a device in the base name without the spaces
    // at its end: "AUX .inf" opens the serial port.
    std::string_view base = piece.substr(0, piece.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    return !isDeviceName(base);
}

}  // namespace

bool isInfName(std::string_view path) {
    std::size_t i = path.size();
    while (i > 0) {
        const char c = path[i - 1];
        if (c == '.') break;
        if (c == '/' || c == '\\') return false;
        --i;
    }
    if (i == 0) return false;  // ran off the start: no suffix
    const std::string_view suffix = path.substr(i - 1);
    return suffix.size() == 4 && lowerEquals(suffix[1], 'i') && lowerEquals(suffix[2], 'n') &&
           lowerEquals(suffix[3], 'f');
}

bool isFolderMember(std::string_view storedName, std::uint8_t hostSystem, std::uint32_t externalAttributes) {
    if (!storedName.empty() && storedName.back() == '/') return true;
    switch (hostSystem) {
        case kHostMsDos:
        case kHostNtfs:
        case kHostVfat: return (externalAttributes & kMsDosDirectory) != 0;
        case kHostUnix:
        case kHostOsX: return ((externalAttributes >> 16) & kUnixTypeMask) == kUnixDirectory;
        default: return false;
    }
}

bool zipEntryPiecesSafe(std::string_view name) {
    std::size_t start = 0;
    while (true) {
        std::size_t end = start;
        while (end < name.size() && name[end] != '/' && name[end] != '\\') ++end;
        if (!pieceSafe(name.substr(start, end - start))) return false;
        if (end == name.size()) return true;
        start = end + 1;
    }
}

bool zipEntrySafe(std::string_view name) {
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 32 || kNoWin32Name.find(c) != std::string_view::npos) return false;
    }
    return zipEntryPiecesSafe(name);
}

bool isWalkableFolder(std::uint32_t fileAttributes, std::uint32_t reparseTag) {
    if ((fileAttributes & kAttributeDirectory) == 0) return false;
    if ((fileAttributes & kAttributeReparsePoint) == 0) return true;
    // No valid tag is 0; Wine reports a host symbolic link that way.
    const bool isLink = reparseTag == 0 || (reparseTag & kReparseTagNameSurrogate) != 0;
    return !isLink;
}

}  // namespace qiv
