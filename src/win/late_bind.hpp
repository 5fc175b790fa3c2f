// System functions called by name: bound once at first use from the
// system directory (msvcrt.dll by the standard search order). A binding
// that cannot be resolved writes one line to standard error and ends the
// process with status 2.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qiv::win {

enum class LateFunction {
    SetConsoleOutputCP,
    SetConsoleTitleW,
    ShellExecuteW,
    OpenProcessToken,
    GetTokenInformation,
    Getch,  // _getch
};

// Calls the function with every argument as a pointer-sized integer and
// returns its pointer-sized result.
std::uintptr_t callLate(LateFunction function, std::initializer_list<std::uintptr_t> arguments);

// A text argument: NUL-terminated UTF-16 kept alive for the call; a text
// holding a NUL character is passed as a null pointer.
class WideArgument {
public:
    explicit WideArgument(std::string_view utf8);
    std::uintptr_t get() const;

private:
    std::optional<std::wstring> text_;
};

}  // namespace qiv::win
