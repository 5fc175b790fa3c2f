// What the program changed of the console, and its restoring.
#include "win/console_modes.hpp"

#include <atomic>
#include <cstdint>

#include "win/handle.hpp"

namespace qiv::win {
namespace {

// The output code page to put back at the end; 0 for none. With the
// function that was bound to change it, so that restoring it from a failed
// binding's exit never needs a binding of its own, nor does the console
// control handler, which restores it from a thread of its own.
std::atomic<UINT>& codePageToRestore() {
    static std::atomic<UINT> codePage{0};
    return codePage;
}

std::atomic<CodePageSetter>& codePageSetter() {
    static std::atomic<CodePageSetter> setter{nullptr};
    return setter;
}

// The console's input mode as set-up found it; negative for none (no
// console).
std::atomic<std::int64_t>& inputModeToRestore() {
    static std::atomic<std::int64_t> mode{-1};
    return mode;
}

}  // namespace

HANDLE openConsoleInput() {
    return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

void rememberCodePage(UINT codePage, CodePageSetter setCodePage) {
    codePageSetter() = setCodePage;
    codePageToRestore() = codePage;
}

void rememberInputMode(DWORD mode) { inputModeToRestore() = mode; }

void restoreConsole() {
    const UINT codePage = codePageToRestore().exchange(0);
    const CodePageSetter setCodePage = codePageSetter().load();
    if (codePage != 0 && setCodePage != nullptr) setCodePage(codePage);
    // On every call, not once: the key prompt can come after the restore
    // that precedes the relaunch (a refused request), and a Ctrl+Break
    // there ends the process inside _getch.
    const std::int64_t mode = inputModeToRestore().load();
    if (mode < 0) return;
    const UniqueHandle input(openConsoleInput());
    if (input) SetConsoleMode(input.get(), static_cast<DWORD>(mode));
}

}  // namespace qiv::win
