// Stands in for the window that starts qiv.exe, for the console check:
//   code_page_probe CODEPAGE PROGRAM [ARGUMENTS...]
// sets the console's output code page to CODEPAGE, runs PROGRAM in the
// same console, waits for it (and so for everything that holds the
// console through it), then prints one line:
//   code page after: N (exit STATUS)
// Exit code 0, or 64 for a wrong call and 65 when PROGRAM cannot start.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/command_line.hpp"
#include "win/handle.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace {

void say(const std::string& text) {
    const std::wstring wide = qiv::win::toWide(text);
    DWORD written = 0;
    WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

}  // namespace

int main() {
    const std::vector<std::string> words = qiv::splitCommandLine(qiv::win::fromWide(GetCommandLineW()));
    if (words.size() < 3) {
        say("usage: code_page_probe CODEPAGE PROGRAM [ARGUMENTS...]\n");
        return 64;
    }
    if (!SetConsoleOutputCP(static_cast<UINT>(std::strtoul(words[1].c_str(), nullptr, 10)))) {
        say("code_page_probe: no console (error " + std::to_string(GetLastError()) + ")\n");
        return 64;
    }
    const std::vector<std::string> child(words.begin() + 2, words.end());
    std::wstring commandLine = qiv::win::toWide(qiv::buildCommandLine(child));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(qiv::win::toWide(child[0]).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        say("code_page_probe: cannot start " + child[0] + " (error " + std::to_string(GetLastError()) + ")\n");
        return 65;
    }
    const qiv::win::ProcessHandles process(info);
    WaitForSingleObject(process.process(), INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.process(), &status);
    say("code page after: " + std::to_string(GetConsoleOutputCP()) + " (exit " + std::to_string(status) + ")\n");
    return 0;
}
