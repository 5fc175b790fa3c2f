// UTF-8 and UTF-16 conversion that never fails: bad input becomes U+FFFD.
#include "core/utf.hpp"

namespace qiv {

namespace {

// Both directions meet at the code point. decodeOne alone judges UTF-8, for decodeUtf8Character,
// isValidUtf8 and utf8ToUtf16, while appendUtf8 does the encoding for utf16ToUtf8.
constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one well-formed UTF-8 sequence at `pos`; returns its length, or 0
// when the bytes there do not form one (the caller then takes one byte).
std::size_t decodeOne(std::string_view text, std::size_t pos, char32_t& codePoint) {
    // The caller must keep `pos` inside `text`; neither this access nor the subtraction in the
    // length check tests for it.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length;
    char32_t value;
    char32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        // `minimum` is the smallest value that needs this length, so an overlong form is caught
        // later: C0 80 decodes to 0, below 0x80.
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - pos < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if (!isContinuation(next)) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // On failure `codePoint` is left as the caller set it.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    codePoint = value;
    return length;
}

}  // namespace

DecodedCharacter decodeUtf8Character(std::string_view text) {
    DecodedCharacter decoded;
    if (text.empty()) return decoded;
    char32_t codePoint = kReplacement;
    const std::size_t length = decodeOne(text, 0, codePoint);
    if (length == 0) return decoded;
    decoded.character = codePoint;
    decoded.length = length;
    decoded.valid = true;
    return decoded;
}

bool isValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const DecodedCharacter decoded = decodeUtf8Character(text);
        if (!decoded.valid) return false;
        text.remove_prefix(decoded.length);
    }
    return true;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = kReplacement;
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: no byte yields more than one unit, and a four-byte sequence yields
    // two.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t codePoint = kReplacement;
        std::size_t length = decodeOne(utf8, pos, codePoint);
        if (length == 0) {
            codePoint = kReplacement;
            // Skipping a single byte lets decoding resume at the next good character: E2 82 41
            // gives two U+FFFD and then 'A'.
            length = 1;
        }
        if (codePoint >= 0x10000) {
            // The 20 bits left are split between two surrogates: U+1F600 leaves 0xF600, giving
            // D83D and DE00.
            codePoint -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(codePoint));
        }
        pos += length;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    // Only a starting size, since one unit can take up to three bytes.
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t unit = utf16[i];
        // A high surrogate counts only with a low one right after it; the bounds test must precede
        // the look at the next unit.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // The reverse of the split above: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        appendUtf8(out, unit);  // a lone surrogate becomes U+FFFD
    }
    return out;
}

}  // namespace qiv
