#include "win/base/wide.hpp"

#include "core/utf.hpp"

namespace qiv::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows strings are UTF-16");

std::wstring toWide(std::string_view utf8) {
    const std::u16string converted = utf8ToUtf16(utf8);
    return std::wstring(converted.begin(), converted.end());
}

std::string fromWide(std::wstring_view wide) {
    const std::u16string units(wide.begin(), wide.end());
    return utf16ToUtf8(units);
}

}  // namespace qiv::win
