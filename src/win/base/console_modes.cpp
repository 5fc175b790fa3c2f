// What the program changed of the console, and its restoring.
#include "win/base/console_modes.hpp"

#include <atomic>
#include <cstdint>

#include "win/base/handle.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {
namespace {

// The output code page to put back at the end; 0 for none. With the
// function that was bound to change it, so that restoring it from a failed
// binding's exit never needs a binding of its own, nor does the console
// control handler, which restores it from a thread of its own.
std::atomic<unsigned>& codePageToRestore() {
    static std::atomic<unsigned> codePage{0};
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

// The console's input buffer, whatever standard input is: the key prompt's
// _getch reads it through a handle of its own and sets its mode to 0 while
// it waits, so a process that ends there leaves the shared console without
// line input and echo unless the mode is put back.
UniqueHandle openConsoleInput() {
    return UniqueHandle(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
}

}  // namespace

void rememberCodePage(unsigned codePage, CodePageSetter setCodePage) {
    codePageSetter() = setCodePage;
    codePageToRestore() = codePage;
}

void rememberInputMode() {
    const UniqueHandle input = openConsoleInput();
    DWORD mode = 0;
    if (input && GetConsoleMode(input.get(), &mode)) inputModeToRestore() = mode;
}

void discardTypedAhead() {
    const UniqueHandle input = openConsoleInput();
    DWORD mode = 0;
    if (input && GetConsoleMode(input.get(), &mode)) FlushConsoleInputBuffer(input.get());
}

void awaitThePromptsInputMode(unsigned milliseconds) {
    const std::int64_t mode = inputModeToRestore().load();
    if (mode <= 0) return;  // no console, or nothing the prompt could undo
    const UniqueHandle input = openConsoleInput();
    if (!input) return;
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    DWORD now = 0;
    while (GetConsoleMode(input.get(), &now) && now != 0 && GetTickCount64() < deadline) Sleep(1);
}

void restoreConsole() {
    const unsigned codePage = codePageToRestore().exchange(0);
    const CodePageSetter setCodePage = codePageSetter().load();
    if (codePage != 0 && setCodePage != nullptr) setCodePage(codePage);
    // On every call, not once: the key prompt can come after the restore
    // that precedes the relaunch (a refused request), and a Ctrl+Break
    // there ends the process inside _getch.
    const std::int64_t mode = inputModeToRestore().load();
    if (mode < 0) return;
    const UniqueHandle input = openConsoleInput();
    if (input) SetConsoleMode(input.get(), static_cast<DWORD>(mode));
}

}  // namespace qiv::win
