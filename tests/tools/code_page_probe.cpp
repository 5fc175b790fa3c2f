// Stands in for the window that starts qiv.exe, for the console check:
//   code_page_probe CODEPAGE PROGRAM [ARGUMENTS...]
// sets the console's output code page to CODEPAGE, reads the console's
// input mode, runs PROGRAM in the same console, waits for it (and so for
// everything that holds the console through it), then prints one line:
//   code page after: N, input mode unchanged (exit STATUS)
// or, when the input mode differs from the one before,
//   code page after: N, input mode 0xAFTER, was 0xBEFORE (exit STATUS)
// Exit code 0, or 64 for a wrong call and 65 when PROGRAM cannot start.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/command_line.hpp"
#include "support/programs.hpp"
#include "win/base/handle.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

namespace {

void say(const std::string& text) {
    const std::wstring wide = qiv::win::toWide(text);
    DWORD written = 0;
    WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

// A window's shell waits on while the program it started takes a Ctrl+C:
// so does the probe, to report what the program left. (A handler, not the
// ignore flag, which the program would inherit.)
BOOL WINAPI waitOn(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// The mode of the console's input buffer, whatever standard input is.
DWORD inputMode() {
    const qiv::win::UniqueHandle input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                                   nullptr));
    DWORD mode = 0;
    if (!input || !GetConsoleMode(input.get(), &mode)) return 0xFFFFFFFFu;
    return mode;
}

std::string hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
    return text;
}

}  // namespace

int main() {
    const std::vector<std::string> words = qiv::splitCommandLine(qiv::win::fromWide(GetCommandLineW()));
    if (words.size() < 3) {
        say("usage: code_page_probe CODEPAGE PROGRAM [ARGUMENTS...]\n");
        return 64;
    }
    // Under a loaded machine Wine's console can come up a moment after the
    // process: asked again for up to 5 s before it counts as missing.
    const UINT codePage = static_cast<UINT>(std::strtoul(words[1].c_str(), nullptr, 10));
    bool set = SetConsoleOutputCP(codePage) != 0;
    for (int tries = 0; !set && tries < 50; ++tries) {
        Sleep(100);
        set = SetConsoleOutputCP(codePage) != 0;
    }
    if (!set) {
        say("code_page_probe: no console (error " + std::to_string(GetLastError()) + ")\n");
        return 64;
    }
    SetConsoleCtrlHandler(waitOn, TRUE);
    const DWORD modeBefore = inputMode();
    const std::vector<std::string> child(words.begin() + 2, words.end());
    qiv::test::RunOptions options;
    options.streams = qiv::test::Streams::Inherited;
    options.timeoutMilliseconds = INFINITE;
    qiv::test::BackgroundProgram program(child[0], child, options);
    if (!program.started()) {
        say("code_page_probe: cannot start " + child[0] + " (" + program.startFailure() + ")\n");
        return 65;
    }
    const std::uint32_t status = program.wait().exitCode;
    const DWORD modeAfter = inputMode();
    const std::string mode = modeAfter == modeBefore ? "input mode unchanged"
                                                     : "input mode " + hex(modeAfter) + ", was " + hex(modeBefore);
    say("code page after: " + std::to_string(GetConsoleOutputCP()) + ", " + mode + " (exit " + std::to_string(status) +
        ")\n");
    return 0;
}
