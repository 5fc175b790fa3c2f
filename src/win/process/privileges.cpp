// Whether the process runs elevated, and the relaunch through the
// elevation prompt. advapi32 and shell32 are reached only by late binding.
#include "win/process/privileges.hpp"

#include <cstdint>
#include <string>

#include "core/path_text.hpp"
#include "win/base/file_system.hpp"
#include "win/base/handle.hpp"
#include "win/base/late_bind.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {
namespace {

// A text that holds a NUL character cannot be passed whole: it is passed
// as a null pointer instead, and the call is made all the same.
const wchar_t* textArgument(const std::wstring& text) { return namesNothing(text) ? nullptr : text.c_str(); }

// COM in the calling thread for the length of the relaunch: ShellExecuteW
// may go through shell extensions that use it, and its documentation asks
// for it, apartment-threaded and without OLE 1 DDE. Where it cannot be had
// (no ole32, a thread already in another apartment), the relaunch is tried
// all the same.
class ComForTheShell {
public:
    ComForTheShell() {
        const auto initialize = late::CoInitializeEx.find();
        initialized_ = initialize != nullptr &&
                       SUCCEEDED(initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    }
    ComForTheShell(const ComForTheShell&) = delete;
    ComForTheShell& operator=(const ComForTheShell&) = delete;
    // Every call that succeeded, S_FALSE included, is balanced.
    ~ComForTheShell() {
        const auto uninitialize = late::CoUninitialize.find();
        if (initialized_ && uninitialize != nullptr) uninitialize();
    }

private:
    bool initialized_ = false;
};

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
    // Bound first: a binding that fails ends the process with COM never
    // set up, so nothing of COM has to be taken down on the way out.
    const auto shellExecute = late::ShellExecuteW.get();
    const ComForTheShell com;
    // No parameters: the elevated copy starts without arguments.
    const HINSTANCE result =
        shellExecute(nullptr, L"runas", textArgument(file), nullptr, textArgument(folder), SW_SHOWNORMAL);
    // Not a real handle: a number above 32 on success.
    return reinterpret_cast<std::uintptr_t>(result) > 32;
}

}  // namespace qiv::win
