// Gives a console control event to running programs the way Windows'
// console gives it, for the console check: Wine's console sends Ctrl+C
// alone (GenerateConsoleCtrlEvent refuses the others; closing its window
// or its terminal ends the processes without an event).
//
//   console_event [--one-at-a-time] EVENT NAME...
//
// EVENT is ctrl-c, ctrl-break, close, logoff or shutdown. Every running
// process whose image has one of the file names NAME gets it as Windows
// delivers it: a new thread of the process, started at kernelbase's
// CtrlRoutine with the event as its argument, calls the process's
// handlers. Then the tool waits up to 5 s for each of them to end, the
// time Windows gives a process after a close, and ends those still
// running, as Windows would. The processes get the event in the order of
// the names; one line for each, in the same order:
//   NAME ended (exit STATUS)
//   NAME still running after 5 s
// With --one-at-a-time, as a console host delivers a close: the first
// process gets the event, the tool waits until it ends (at most the 5 s,
// then ends it), and only then the next gets it; the order of the names
// is the host's order (newest first or oldest first). A process that has
// ended before its turn is not told:
//   NAME ended before its turn (exit STATUS)
// Exit code 0 when every NAME had a process and every event was given;
// 64 for a wrong call, 65 otherwise.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/tool_start.hpp"
#include "win/base/handle.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

// After windows.h, which it needs.
#include <tlhelp32.h>

namespace {

using qiv::win::fromWide;
using qiv::win::UniqueHandle;

constexpr int kUsage = 64;
constexpr int kFailed = 65;
// What Windows waits after a close before it ends the process.
constexpr ULONGLONG kSystemWaitMilliseconds = 5000;

void say(const std::string& line) {
    DWORD wrote = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr);
}

void fail(const std::string& what) {
    say("console_event: " + what + " (error " + std::to_string(GetLastError()) + ")\n");
}

bool eventNamed(std::string_view name, DWORD& event) {
    struct Named {
        std::string_view name;
        DWORD event;
    };
    constexpr Named kEvents[] = {{"ctrl-c", CTRL_C_EVENT},
                                 {"ctrl-break", CTRL_BREAK_EVENT},
                                 {"close", CTRL_CLOSE_EVENT},
                                 {"logoff", CTRL_LOGOFF_EVENT},
                                 {"shutdown", CTRL_SHUTDOWN_EVENT}};
    for (const Named& known : kEvents) {
        if (known.name == name) {
            event = known.event;
            return true;
        }
    }
    return false;
}

std::wstring lowerAscii(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

struct Target {
    std::string name;
    DWORD processId = 0;
    UniqueHandle process;
};

// The processes of each name, in the order of the names.
std::vector<Target> runningProcesses(const std::vector<std::string>& names, std::vector<bool>& found) {
    std::vector<Target> targets;
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        fail("CreateToolhelp32Snapshot");
        return targets;
    }
    std::vector<PROCESSENTRY32W> entries;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        entries.push_back(entry);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::wstring name = lowerAscii(qiv::win::toWide(names[i]));
        for (const PROCESSENTRY32W& process : entries) {
            if (lowerAscii(process.szExeFile) != name) continue;
            found[i] = true;
            Target target{fromWide(process.szExeFile), process.th32ProcessID, UniqueHandle()};
            target.process.reset(OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                                 PROCESS_VM_READ | PROCESS_VM_WRITE | SYNCHRONIZE | PROCESS_TERMINATE,
                                             FALSE, process.th32ProcessID));
            if (!target.process) fail("OpenProcess " + target.name);
            targets.push_back(std::move(target));
        }
    }
    return targets;
}

// Where kernelbase.dll lies in the process; null when the module list
// cannot be read.
std::uintptr_t kernelbaseIn(DWORD processId) {
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
    if (!snapshot) return 0;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot.get(), &entry); more; more = Module32NextW(snapshot.get(), &entry)) {
        if (lowerAscii(entry.szModule) == L"kernelbase.dll") return reinterpret_cast<std::uintptr_t>(entry.modBaseAddr);
    }
    return 0;
}

DWORD exitStatus(const Target& target) {
    DWORD status = 0;
    GetExitCodeProcess(target.process.get(), &status);
    return status;
}

// The console's entry into the process, at the same offset in its copy
// of kernelbase as in this process's.
bool deliver(const Target& target, DWORD event) {
    const HMODULE own = GetModuleHandleW(L"kernelbase.dll");
    const FARPROC routine = own != nullptr ? GetProcAddress(own, "CtrlRoutine") : nullptr;
    if (routine == nullptr) {
        fail("no CtrlRoutine in kernelbase.dll");
        return false;
    }
    std::uintptr_t address = reinterpret_cast<std::uintptr_t>(routine);
    const std::uintptr_t base = kernelbaseIn(target.processId);
    if (base != 0) address = address - reinterpret_cast<std::uintptr_t>(own) + base;
    const UniqueHandle thread(CreateRemoteThread(target.process.get(), nullptr, 0,
                                                 reinterpret_cast<LPTHREAD_START_ROUTINE>(address),
                                                 reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr));
    if (!thread) {
        fail("CreateRemoteThread " + target.name);
        return false;
    }
    return true;
}

// Waits for the process until `deadline`, then ends it if it still runs;
// says which.
void awaitOrEnd(const Target& target, ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    if (WaitForSingleObject(target.process.get(), left) == WAIT_OBJECT_0) {
        say(target.name + " ended (exit " + std::to_string(exitStatus(target)) + ")\n");
    } else {
        TerminateProcess(target.process.get(), 1);
        say(target.name + " still running after 5 s\n");
    }
}

// One process after the other, each told only once the one before has
// ended or had its time.
bool deliverInTurn(const std::vector<Target>& targets, DWORD event) {
    bool complete = true;
    for (const Target& target : targets) {
        if (!target.process) {
            complete = false;
            continue;
        }
        if (WaitForSingleObject(target.process.get(), 0) == WAIT_OBJECT_0) {
            say(target.name + " ended before its turn (exit " + std::to_string(exitStatus(target)) + ")\n");
            continue;
        }
        if (!deliver(target, event)) {
            complete = false;
            continue;
        }
        awaitOrEnd(target, GetTickCount64() + kSystemWaitMilliseconds);
    }
    return complete;
}

}  // namespace

int main() {
    std::vector<std::string> arguments = qiv::test::toolArguments();
    const bool oneAtATime = arguments.size() > 1 && arguments[1] == "--one-at-a-time";
    if (oneAtATime) arguments.erase(arguments.begin() + 1);
    DWORD event = 0;
    if (arguments.size() < 3 || !eventNamed(arguments[1], event)) {
        say("usage: console_event [--one-at-a-time] ctrl-c|ctrl-break|close|logoff|shutdown NAME...\n");
        return kUsage;
    }
    const std::vector<std::string> names(arguments.begin() + 2, arguments.end());
    std::vector<bool> found(names.size(), false);
    const std::vector<Target> targets = runningProcesses(names, found);
    bool complete = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!found[i]) {
            say("console_event: no process " + names[i] + "\n");
            complete = false;
        }
    }
    if (oneAtATime) return deliverInTurn(targets, event) && complete ? 0 : kFailed;
    for (const Target& target : targets) {
        if (!target.process || !deliver(target, event)) complete = false;
    }
    const ULONGLONG deadline = GetTickCount64() + kSystemWaitMilliseconds;
    for (const Target& target : targets) {
        if (target.process) awaitOrEnd(target, deadline);
    }
    return complete ? 0 : kFailed;
}
