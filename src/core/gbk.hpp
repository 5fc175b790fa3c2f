// GBK (code page 936) decoding of the utility's captured output.
#pragma once

#include <string>
#include <string_view>

namespace qiv {

// Decodes the whole input at once into UTF-8. Never fails: bytes that do
// not form a character become U+FFFD.
std::string decodeGbk(std::string_view bytes);

// The captured output of the utility, as text to print.
std::string decodeConsole(std::string_view captured);

}  // namespace qiv
