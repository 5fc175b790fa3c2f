// What the program changes of the console, remembered so that it can be
// put back on every way out: the output code page and the input mode.
#include "win/console_modes.hpp"

#include <atomic>
#include <cstdint>

#include "win/handle.hpp"
#include "win/late_bind.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

// The output code page to put back at the end; 0 for none. Set only after
// SetConsoleOutputCP has been bound and called, so restoring it from a
// failed binding's exit never needs a binding of its own, nor does the
// console control handler, which restores it from a thread of its own.
std::atomic<UINT>& codePageToRestore() {
    static std::atomic<UINT> codePage{0};
    return codePage;
}

// The console's input mode as set-up found it; negative for none (no
// console).
std::atomic<std::int64_t>& inputModeToRestore() {
    static std::atomic<std::int64_t> mode{-1};
    return mode;
}

// The console's input buffer, whatever standard input is: the key prompt's
// _getch reads it through a handle of its own and sets its mode to 0 while
// it waits, so a process that ends there leaves the shared console without
// line input and echo unless the mode is put back.
UniqueHandle openConsoleInput() {
    return UniqueHandle(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
}

}  // namespace

void rememberInputMode() {
    const UniqueHandle input = openConsoleInput();
    DWORD mode = 0;
    if (input && GetConsoleMode(input.get(), &mode)) inputModeToRestore() = mode;
}

void switchOutputToUtf8() {
    const UINT before = GetConsoleOutputCP();  // 0 without a console
    if (late::SetConsoleOutputCP(CP_UTF8) && before != 0 && before != CP_UTF8) codePageToRestore() = before;
}

void restoreConsole() {
    const UINT codePage = codePageToRestore().exchange(0);
    if (codePage != 0) late::SetConsoleOutputCP(codePage);
    // On every call, not once: the key prompt can come after the restore
    // that precedes the relaunch (a refused request), and a Ctrl+Break
    // there ends the process inside _getch.
    const std::int64_t mode = inputModeToRestore().load();
    if (mode < 0) return;
    const UniqueHandle input = openConsoleInput();
    if (input) SetConsoleMode(input.get(), static_cast<DWORD>(mode));
}

}  // namespace qiv::win
