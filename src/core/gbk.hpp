// GBK (code page 936) decoding of the utility's captured output and of
// archive member names.
#pragma once

#include <string>
#include <string_view>

#include "core/utf.hpp"

namespace qiv {

// Decodes the whole input at once into UTF-8. Never fails: bytes that do
// not form a character become U+FFFD.
std::string decodeGbk(std::string_view bytes);

// The GBK character at the start of `bytes`, read strictly, as names are:
// an ASCII byte, or a two-byte sequence that the table assigns. A3 A0 is
// left out: it reads as U+3000 just as A1 A1 does, and so every character
// has one sequence. Anything else gives valid false, length 1.
DecodedCharacter decodeGbkCharacter(std::string_view bytes);

// The captured output of the utility, as text to print. Console tools
// that follow the console's output code page write UTF-8 once the program
// has switched it to 65001, others write GBK: a capture that is valid
// UTF-8 as a whole is taken as it is, anything else is decoded as GBK.
// Real GBK text is rarely valid UTF-8; when it is ("系统" alone, CF B5 CD
// B3, reads "ϵͳ"), it is shown as UTF-8.
std::string decodeConsole(std::string_view captured);

}  // namespace qiv
