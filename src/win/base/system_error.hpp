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

// The error of the system call that has just failed, from the thread's last
// error code: "OP SUBJECT: MESSAGE", or "OP: MESSAGE" without a subject.
// Call it right after the failing call, with arguments that call nothing
// of the system themselves.
Error lastError(std::string_view operation, std::string_view subject);
Error lastError(std::string_view operation);

}  // namespace qiv::win
