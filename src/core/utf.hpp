// UTF-8 <-> UTF-16 conversion. Invalid input never fails: each bad byte
// (or lone surrogate) becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace qiv {

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

// Appends the UTF-8 form of one code point (U+FFFD for surrogates or
// values beyond U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace qiv
