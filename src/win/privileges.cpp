// Whether the process runs elevated, and the relaunch through the
// elevation prompt. advapi32 and shell32 are reached only by late binding.
#include "win/privileges.hpp"

#include <cstdint>
#include <string>

#include "core/path_text.hpp"
#include "win/handle.hpp"
#include "win/late_bind.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

// A text that holds a NUL character cannot be passed whole: it is passed
// as a null pointer instead, and the call is made all the same.
const wchar_t* textArgument(const std::wstring& text) {
    return text.find(L'\0') == std::wstring::npos ? text.c_str() : nullptr;
}

}  // namespace

bool isAdmin() {
    const HANDLE process = GetCurrentProcess();
    if (process == nullptr) return false;

    UniqueHandle token;
    if (!late::OpenProcessToken(process, TOKEN_QUERY, token.put())) return false;

    TOKEN_ELEVATION elevation{};
    DWORD returnedLength = 0;
    const BOOL queried =
        late::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &returnedLength);
    return queried && elevation.TokenIsElevated != 0;
}

bool relaunchElevated(const std::string& executablePath) {
    const std::wstring file = toWide(executablePath);
    const std::wstring folder = toWide(directoryPart(executablePath));
    // No parameters: the elevated copy starts without arguments.
    const HINSTANCE result = late::ShellExecuteW(nullptr, L"runas", textArgument(file), nullptr,
                                                 textArgument(folder), SW_SHOWNORMAL);
    // Not a real handle: a number above 32 on success.
    return reinterpret_cast<std::uintptr_t>(result) > 32;
}

}  // namespace qiv::win
