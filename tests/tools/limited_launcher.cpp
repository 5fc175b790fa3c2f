// Starts a program with the linked limited token of the current process,
// as a standard user's program would start, and follows it and every
// process it starts, for the tests only.
//
//   limited_launcher [--report FILE] [--timeout MS] [--most N]
//                    [--rename-on-load DLL] PROGRAM [ARGUMENTS...]
//
// Standard input, output and error pass to the program. The launcher
// follows the program and its descendants as their debugger, which stops
// each new process before it runs, so its command line and current
// folder can be read without a race. A "copy" is a process whose image
// has PROGRAM's file name. The launcher waits until no copy is left,
// at most MS milliseconds (default 30000) and at most N copies (default
// 4); beyond either it ends every copy. With --rename-on-load, PROGRAM's
// file is renamed away while the first copy loads DLL (so that a
// relaunch of it cannot find the file) and put back afterwards.
//
// The launcher's exit code is the first copy's 32-bit exit code. The
// report, one item a line:
//   copy PID               for each copy, in the order of their start
//   commandline TEXT
//   cwd TEXT
//   exit CODE              when it ended
//   copies N
//   outcome ended|timeout|too-many
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/command_line.hpp"
#include "core/path_text.hpp"
#include "support/tool_start.hpp"
#include "win/base/handle.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

namespace {

using qiv::win::fromWide;
using qiv::win::toWide;
using qiv::win::UniqueHandle;

constexpr int kUsage = 120;
constexpr int kFailed = 121;

struct Options {
    std::string report;
    DWORD timeoutMilliseconds = 30000;
    std::size_t mostCopies = 4;
    std::string renameOnLoad;
    std::string program;
    std::vector<std::string> arguments;  // arguments[0] is the program
};

struct Copy {
    DWORD processId = 0;
    UniqueHandle process;
    std::string commandLine;
    std::string folder;
    std::optional<DWORD> exitCode;
};

void fail(const std::string& what) {
    const std::string line = "limited_launcher: " + what + " (error " + std::to_string(GetLastError()) + ")\n";
    DWORD wrote = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr);
}

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return lowerAscii(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The linked token, the non-elevated half of an administrator's pair, as
// a primary token that can start a process.
UniqueHandle limitedToken() {
    UniqueHandle own;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, own.put())) {
        fail("OpenProcessToken");
        return {};
    }
    TOKEN_LINKED_TOKEN linked{};
    DWORD length = 0;
    if (!GetTokenInformation(own.get(), TokenLinkedToken, &linked, sizeof linked, &length)) {
        fail("GetTokenInformation(TokenLinkedToken)");
        return {};
    }
    UniqueHandle linkedOwner(linked.LinkedToken);
    UniqueHandle primary;
    if (!DuplicateTokenEx(linkedOwner.get(), MAXIMUM_ALLOWED, nullptr, SecurityIdentification, TokenPrimary,
                          primary.put())) {
        fail("DuplicateTokenEx");
        return {};
    }
    return primary;
}

// The command line and current folder from the stopped process's
// parameter block.
using QueryInformationProcess = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);

struct BasicInformation {
    void* reserved1;
    void* pebAddress;
    void* reserved2[2];
    ULONG_PTR processId;
    void* reserved3;
};

struct CountedText {
    USHORT length;
    USHORT maximumLength;
    wchar_t* buffer;
};

std::string readText(HANDLE process, const CountedText& text) {
    std::wstring value(text.length / sizeof(wchar_t), L'\0');
    SIZE_T got = 0;
    if (!value.empty() && !ReadProcessMemory(process, text.buffer, value.data(), text.length, &got)) return {};
    return fromWide(value);
}

void readParameters(HANDLE process, Copy& copy) {
    static const auto query = reinterpret_cast<QueryInformationProcess>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    if (query == nullptr) return;
    BasicInformation basic{};
    ULONG length = 0;
    if (query(process, 0 /* ProcessBasicInformation */, &basic, sizeof basic, &length) != 0) return;
    // PEB: the process parameters pointer sits at offset 0x20 on x64.
    void* parameters = nullptr;
    SIZE_T got = 0;
    if (!ReadProcessMemory(process, static_cast<char*>(basic.pebAddress) + 0x20, &parameters, sizeof parameters,
                           &got)) {
        return;
    }
    // RTL_USER_PROCESS_PARAMETERS on x64: CurrentDirectory.DosPath at 0x38,
    // CommandLine at 0x70.
    CountedText folder{};
    CountedText commandLine{};
    if (ReadProcessMemory(process, static_cast<char*>(parameters) + 0x38, &folder, sizeof folder, &got)) {
        copy.folder = readText(process, folder);
    }
    if (ReadProcessMemory(process, static_cast<char*>(parameters) + 0x70, &commandLine, sizeof commandLine, &got)) {
        copy.commandLine = readText(process, commandLine);
    }
}

std::string imageName(HANDLE process) {
    std::wstring name(32768, L'\0');
    DWORD size = static_cast<DWORD>(name.size());
    if (!QueryFullProcessImageNameW(process, 0, name.data(), &size)) return {};
    name.resize(size);
    return fromWide(name);
}

std::string pathOfFile(HANDLE file) {
    if (file == nullptr) return {};
    std::wstring name(32768, L'\0');
    const DWORD size = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), 0);
    if (size == 0 || size >= name.size()) return {};
    name.resize(size);
    return fromWide(name);
}

bool parseOptions(const std::vector<std::string>& words, Options& options) {
    std::size_t i = 1;
    for (; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.rfind("--", 0) != 0) break;
        if (i + 1 >= words.size()) return false;
        const std::string& value = words[++i];
        if (word == "--report") {
            options.report = value;
        } else if (word == "--timeout") {
            options.timeoutMilliseconds = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
        } else if (word == "--most") {
            options.mostCopies = std::strtoul(value.c_str(), nullptr, 10);
        } else if (word == "--rename-on-load") {
            options.renameOnLoad = lowerAscii(value);
        } else {
            return false;
        }
    }
    if (i >= words.size()) return false;
    options.program = words[i];
    options.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
    return true;
}

void writeReport(const Options& options, const std::vector<Copy>& copies, const std::string& outcome) {
    if (options.report.empty()) return;
    std::string text;
    for (const Copy& copy : copies) {
        text += "copy " + std::to_string(copy.processId) + "\n";
        text += "commandline " + copy.commandLine + "\n";
        text += "cwd " + copy.folder + "\n";
        if (copy.exitCode) text += "exit " + std::to_string(*copy.exitCode) + "\n";
    }
    text += "copies " + std::to_string(copies.size()) + "\n";
    text += "outcome " + outcome + "\n";
    UniqueHandle file(CreateFileW(toWide(options.report).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD wrote = 0;
    if (file) WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
}

}  // namespace

int main() {
    Options options;
    if (!parseOptions(qiv::test::toolArguments(), options)) {
        fail(
            "usage: limited_launcher [--report FILE] [--timeout MS] [--most N] [--rename-on-load DLL] "
            "PROGRAM [ARGUMENTS...]");
        return kUsage;
    }

    UniqueHandle token = limitedToken();
    if (!token) return kFailed;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const std::wstring program = toWide(options.program);
    std::wstring commandLine = toWide(qiv::buildCommandLine(options.arguments));
    PROCESS_INFORMATION started{};
    if (!CreateProcessAsUserW(token.get(), program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, DEBUG_PROCESS,
                              nullptr, nullptr, &startup, &started)) {
        fail("CreateProcessAsUserW " + options.program);
        return kFailed;
    }
    const qiv::win::ProcessHandles first(started);
    // Leaving must not take the processes with it.
    DebugSetProcessKillOnExit(FALSE);

    const std::string programName = fileName(options.program);
    const std::string hiddenPath = options.program + ".hidden";
    bool hidden = false;
    std::vector<Copy> copies;
    std::map<DWORD, std::size_t> copyByProcess;
    std::set<DWORD> followed;  // every process under the debugger, copies or not
    std::size_t running = 0;
    std::string outcome = "ended";
    const ULONGLONG deadline = GetTickCount64() + options.timeoutMilliseconds;

    auto endAll = [&](const std::string& why) {
        outcome = why;
        for (Copy& copy : copies) {
            if (!copy.exitCode && copy.process) TerminateProcess(copy.process.get(), 1);
        }
    };

    while (true) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline && outcome == "ended") endAll("timeout");
        DEBUG_EVENT event{};
        const DWORD wait = outcome == "ended" ? static_cast<DWORD>(deadline - std::min(now, deadline)) : 5000;
        if (!WaitForDebugEvent(&event, wait)) {
            if (outcome != "ended") break;  // the ended copies were never reported
            continue;
        }
        DWORD continueStatus = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT: {
                HANDLE process = event.u.CreateProcessInfo.hProcess;
                followed.insert(event.dwProcessId);
                if (fileName(imageName(process)) == programName) {
                    Copy copy;
                    copy.processId = event.dwProcessId;
                    HANDLE own = nullptr;
                    DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &own, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS);
                    copy.process.reset(own);
                    readParameters(process, copy);
                    copyByProcess[copy.processId] = copies.size();
                    copies.push_back(std::move(copy));
                    ++running;
                    if (copies.size() > options.mostCopies && outcome == "ended") endAll("too-many");
                }
                if (event.u.CreateProcessInfo.hFile != nullptr) CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            }
            case LOAD_DLL_DEBUG_EVENT: {
                const bool firstCopy = event.dwProcessId == first.processId();
                if (firstCopy && !hidden && !options.renameOnLoad.empty() &&
                    fileName(pathOfFile(event.u.LoadDll.hFile)) == options.renameOnLoad) {
                    hidden = MoveFileW(program.c_str(), toWide(hiddenPath).c_str()) != 0;
                    if (!hidden) fail("MoveFileW " + options.program);
                }
                if (event.u.LoadDll.hFile != nullptr) CloseHandle(event.u.LoadDll.hFile);
                break;
            }
            case EXIT_PROCESS_DEBUG_EVENT: {
                followed.erase(event.dwProcessId);
                const auto found = copyByProcess.find(event.dwProcessId);
                if (found != copyByProcess.end()) {
                    copies[found->second].exitCode = event.u.ExitProcess.dwExitCode;
                    --running;
                }
                if (event.dwProcessId == first.processId() && hidden) {
                    hidden = !MoveFileW(toWide(hiddenPath).c_str(), program.c_str());
                }
                break;
            }
            case EXCEPTION_DEBUG_EVENT:
                // Breakpoints are the debugger's own business; everything else
                // goes to the program as if no debugger were there.
                if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                    continueStatus = DBG_EXCEPTION_NOT_HANDLED;
                }
                break;
            default: break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
        if (!copies.empty() && running == 0) break;
    }
    if (hidden) MoveFileW(toWide(hiddenPath).c_str(), program.c_str());

    // Whatever else was started (console hosts and the like) runs on.
    for (const DWORD processId : followed) DebugActiveProcessStop(processId);

    writeReport(options, copies, outcome);
    DWORD exitCode = kFailed;
    if (!copies.empty() && copies.front().exitCode) exitCode = *copies.front().exitCode;
    ExitProcess(exitCode);
}
