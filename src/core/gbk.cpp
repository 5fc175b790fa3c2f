// GBK (code page 936) to UTF-8, for the output captured from the Plug and
// Play utility when it is not UTF-8 already. Every byte sequence decodes:
// what is not a character becomes U+FFFD, so the caller always gets valid
// UTF-8. Member names are read character by character, strictly.
#include "core/gbk.hpp"

#include <cstddef>
#include <cstdint>

#include "core/utf.hpp"

namespace qiv {
namespace {

#include "core/gbk_table.inc"

constexpr char32_t kReplacement = U'\uFFFD';

bool isLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// Index of a trail byte within its lead's 190 positions, or -1 when the
// byte cannot follow a lead (0x00-0x3F, 0x7F, 0xFF).
int trailIndex(unsigned char byte) {
    if (byte >= 0x40 && byte <= 0x7E) return byte - 0x40;
    if (byte >= 0x80 && byte <= 0xFE) return byte - 0x41;
    return -1;
}

char32_t tableCharacter(unsigned char lead, int trail) {
    const std::size_t position = static_cast<std::size_t>(lead - 0x81) * 190 + static_cast<std::size_t>(trail);
    if (position >= kGbkTableSize || kGbkTable[position] == 0) return kReplacement;
    return kGbkTable[position];
}

}  // namespace

std::string decodeGbk(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
            ++i;
        } else if (byte == 0x80) {
            appendUtf8(out, U'\u20AC');
            ++i;
        } else if (!isLead(byte) || i + 1 == bytes.size()) {
            // 0xFF, or a lead byte with nothing after it.
            appendUtf8(out, kReplacement);
            ++i;
        } else if (const int trail = trailIndex(static_cast<unsigned char>(bytes[i + 1])); trail < 0) {
            // The second byte is no trail: it starts the next character.
            appendUtf8(out, kReplacement);
            ++i;
        } else {
            appendUtf8(out, tableCharacter(byte, trail));
            i += 2;
        }
    }
    return out;
}

DecodedCharacter decodeGbkCharacter(std::string_view bytes) {
    DecodedCharacter decoded;
    if (bytes.empty()) return decoded;
    const auto byte = static_cast<unsigned char>(bytes[0]);
    if (byte < 0x80) {
        decoded.character = byte;
        decoded.valid = true;
        return decoded;
    }
    if (!isLead(byte) || bytes.size() < 2) return decoded;
    const auto second = static_cast<unsigned char>(bytes[1]);
    const int trail = trailIndex(second);
    if (trail < 0 || (byte == 0xA3 && second == 0xA0)) return decoded;
    const char32_t character = tableCharacter(byte, trail);
    if (character == kReplacement) return decoded;
    decoded.character = character;
    decoded.length = 2;
    decoded.valid = true;
    return decoded;
}

std::string decodeConsole(std::string_view captured) {
    if (isValidUtf8(captured)) return std::string(captured);
    // The decoder has no error result to fall back from: every input
    // decodes completely, a lead byte cut off at the end included.
    return decodeGbk(captured);
}

}  // namespace qiv
