// The child-process runner: the program file given by its path, standard
// input from NUL, standard output and error into one pipe that is read to
// its end, and nothing else of ours inherited.
#include "win/process/process.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "core/command_line.hpp"
#include "core/interrupts.hpp"
#include "win/base/handle.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/process/inherited_handles.hpp"

namespace qiv::win {
namespace {

ChildRun failed(Error error) {
    ChildRun run;
    run.error = std::move(error);
    return run;
}

// Reads until every writer has closed its end (the pipe then reports it
// broken); a failure reads "read output of PROGRAM: MESSAGE".
Status readToEnd(HANDLE pipe, const std::string& program, std::string& output) {
    std::array<char, 64 * 1024> buffer{};
    while (true) {
        DWORD got = 0;
        if (!ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) return Status::success();
            return lastError("read output of", program);
        }
        output.append(buffer.data(), got);
    }
}

// Ends a child that was started suspended and not let run, and waits
// until it has gone.
void endSuspended(const ProcessHandles& child) {
    TerminateProcess(child.process(), static_cast<UINT>(kInterruptedExitStatus));
    WaitForSingleObject(child.process(), INFINITE);
}

// Tells the watch of the child's end when it goes.
class WatchedChild {
public:
    explicit WatchedChild(ChildWatch& watch) : watch_(watch) {}
    ~WatchedChild() { watch_.ended(); }
    WatchedChild(const WatchedChild&) = delete;
    WatchedChild& operator=(const WatchedChild&) = delete;

private:
    ChildWatch& watch_;
};

}  // namespace

ChildRun runCaptured(const std::string& program, const std::vector<std::string>& arguments, ChildWatch& watch) {
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;

    UniqueHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!input) return failed(lastError("open", "NUL"));

    // Created without inheritance; only the child's end is made inheritable.
    UniqueHandle readEnd;
    UniqueHandle writeEnd;
    if (!CreatePipe(readEnd.put(), writeEnd.put(), nullptr, 0)) return failed(lastError("pipe for", program));
    if (!SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        return failed(lastError("pipe for", program));
    }

    InheritedHandles attributes;
    if (Status listed = attributes.initialize(program, {input.get(), writeEnd.get()}); !listed) {
        return failed(listed.error());
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = writeEnd.get();
    startup.StartupInfo.hStdError = writeEnd.get();
    startup.lpAttributeList = attributes.get();

    const std::wstring application = toWide(program);
    // CreateProcessW may write into the command line, so it gets a copy.
    std::wstring commandLine = toWide(buildCommandLine(arguments));

    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED, nullptr, nullptr, &startup.StartupInfo,
                        &info)) {
        return failed(lastError("fork/exec", program));
    }
    const ProcessHandles child(info);
    // Only the child holds the writing end now, so its exit ends the read.
    writeEnd.reset();
    input.reset();

    if (!watch.started(child.process())) {
        // Ended before its first instruction: nothing of it has run.
        endSuspended(child);
        ChildRun run;
        run.stoppedBeforeItRan = true;
        return run;
    }
    // Declared after the handles, so it goes first: the watch is told
    // while the handle is still open, on every way out.
    const WatchedChild watched(watch);
    if (ResumeThread(child.thread()) == static_cast<DWORD>(-1)) {
        ChildRun run = failed(lastError("fork/exec", program));
        endSuspended(child);
        return run;
    }

    ChildRun run;
    const Status read = readToEnd(readEnd.get(), program, run.output);
    // After a failed read, a child still writing must not wait on a pipe
    // that nobody reads any more.
    readEnd.reset();

    if (WaitForSingleObject(child.process(), INFINITE) == WAIT_FAILED) {
        run.error = lastError("wait for", program);
        return run;
    }
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(child.process(), &exitCode)) {
        run.error = lastError("exit code of", program);
        return run;
    }
    run.exitCode = exitCode;
    if (!read) run.error = read.error();
    return run;
}

}  // namespace qiv::win
