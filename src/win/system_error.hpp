// Operating-system errors as error values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qiv::win {

// The system's text for an error code: US English first, then the default
// language, trailing line breaks removed; "winapi error #N" when there is
// none.
std::string systemMessage(std::uint32_t code);

// "OP PATH: MESSAGE".
Error osError(std::string_view operation, std::string_view path, std::uint32_t code);

}  // namespace qiv::win
