// UTF-8 program text <-> the system's UTF-16 strings.
#pragma once

#include <string>
#include <string_view>

namespace qiv::win {

std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view wide);

}  // namespace qiv::win
