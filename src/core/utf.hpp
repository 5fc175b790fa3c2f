// UTF-8 <-> UTF-16 conversion. Invalid input never fails: each bad byte
// (or lone surrogate) becomes U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qiv {

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

// Appends the UTF-8 form of one code point (U+FFFD for surrogates or
// values beyond U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

// The character at the start of `text`: its code point and length in
// bytes, or valid false (length 1) when the bytes form no character.
struct DecodedCharacter {
    char32_t character = 0xFFFD;
    std::size_t length = 1;
    bool valid = false;
};
DecodedCharacter decodeUtf8Character(std::string_view text);

// Strict UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text);

}  // namespace qiv
