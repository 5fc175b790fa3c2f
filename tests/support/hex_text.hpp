// Bytes as lower-case hexadecimal text, as the stand-in utility's
// configuration takes them.
#pragma once

#include <string>
#include <string_view>

namespace qiv::test {

inline std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

}  // namespace qiv::test
