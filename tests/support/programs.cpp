// Runs programs for the Windows tests: the real qiv.exe and the test tools,
// with standard output and error on pipes of their own.
#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/command_line.hpp"
#include "core/path_text.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "win/base/handle.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/process/inherited_handles.hpp"
#include "win/process/process_info.hpp"

namespace qiv::test {
namespace {

using win::fromWide;
using win::toWide;
using win::UniqueHandle;

// What one reading thread works on. The thread holds its address and appends to `bytes` without a
// lock, so it must stay in place, and `bytes` is taken only after the waits in finish.
struct PipeReader {
    HANDLE pipe = nullptr;
    std::string bytes;
};

// Reads until ReadFile fails or gives nothing, which happens once every writing end of the pipe is
// closed. That is why the constructor closes its own writing ends after the start: with them open,
// this thread would wait on after the child ended.
DWORD WINAPI readPipe(void* context) {
    auto* reader = static_cast<PipeReader*>(context);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(reader->pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) reader->bytes.append(buffer, got);
    return 0;
}

// A copy of the test's environment with the changes applied; names compare
// without regard to case, as the system does.
std::wstring environmentBlock(const RunOptions& options) {
    // The upper-case key makes "Path" and "PATH" one variable, and the map's order gives the block
    // sorted by name, as the system expects it.
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> variables;  // upper name -> (name, value)
    auto upper = [](std::wstring text) {
        std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return towupper(c); });
        return text;
    };
    wchar_t* block = GetEnvironmentStringsW();
    // Each entry ends with a NUL and an empty entry ends the block. If the system gave no block,
    // the loop is skipped and only the changes from the options remain.
    for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        const std::size_t equals = text.find(L'=', 1);  // "=C:=C:\..." entries start with '='
        if (equals == std::wstring::npos) continue;
        variables[upper(text.substr(0, equals))] = {text.substr(0, equals), text.substr(equals + 1)};
    }
    FreeEnvironmentStringsW(block);
    for (const auto& [name, value] : options.environment) {
        const std::wstring wideName = toWide(name);
        if (value) {
            // Replaces the name along with the value, so the spelling in the options wins: setting
            // "path" over an existing "Path" leaves a single "path=..." entry.
            variables[upper(wideName)] = {wideName, toWide(*value)};
        } else {
            variables.erase(upper(wideName));
        }
    }
    std::wstring result;
    for (const auto& entry : variables) result += entry.second.first + L"=" + entry.second.second + L'\0';
    // Every entry already has its own NUL; this further one ends the block.
    result += L'\0';
    return result;
}

// ERROR_INTERNAL_ERROR: what Wine's process creation reports when the new
// process dies in Wine's own start-up, before the program runs (about one
// start in a few thousand on a loaded machine).
constexpr DWORD kWineStartUpFailed = 1359;

BOOL startProcess(const wchar_t* program, wchar_t* commandLine, BOOL inheritHandles, DWORD flags, void* environment,
                  const wchar_t* folder, STARTUPINFOW* startup, PROCESS_INFORMATION* started) {
    return CreateProcessW(program, commandLine, nullptr, nullptr, inheritHandles, flags, environment, folder, startup,
                          started);
}

// Both ends are created inheritable, then the reading end is taken back, so that only the writing
// end can pass to a child.
bool makePipe(UniqueHandle& readEnd, UniqueHandle& writeEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0)) return false;
    return SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

// The test programs sit in BUILD\tests.
std::string buildFolder() {
    const Result<std::string> self = win::executablePath();
    EXPECT_TRUE(self.ok()) << self.error().message();
    // From BUILD\tests\NAME.exe this gives BUILD\tests with ".." after it, which is BUILD. When
    // the program's own path is unknown, the test has already failed and the result is empty.
    return self ? joinPath({directoryPart(*self), ".."}) : std::string();
}

// A tool's command line: its path, then the arguments.
std::vector<std::string> toolWords(const std::string& tool, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{tool};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

RunOptions backgroundToolOptions() {
    RunOptions options;
    options.console = Console::None;
    options.timeoutMilliseconds = 70000;
    return options;
}

}  // namespace

// What exists only once the process has started. It lives on the heap, so the two readers keep
// their addresses while the threads use them. `result` is empty until finish has collected the
// run.
struct BackgroundProgram::Running {
    win::ProcessHandles child;
    UniqueHandle outRead;
    UniqueHandle errRead;
    PipeReader outReader;
    PipeReader errReader;
    UniqueHandle outThread;
    UniqueHandle errThread;
    std::optional<ProgramRun> result;
};

BackgroundProgram::BackgroundProgram(const std::string& program, const std::vector<std::string>& arguments,
                                     const RunOptions& options)
    : BackgroundProgram(program, buildCommandLine(arguments), options) {}

BackgroundProgram::BackgroundProgram(const std::string& program, const std::string& commandLine,
                                     const RunOptions& options)
    : program_(program), timeoutMilliseconds_(options.timeoutMilliseconds) {
    const bool captured = options.streams == Streams::Captured;
    UniqueHandle outRead, outWrite, errRead, errWrite, input;
    win::InheritedHandles inherited;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    if (options.console == Console::None) flags |= DETACHED_PROCESS;
    if (captured) {
        if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) {
            startFailure_ = "CreatePipe failed: " + std::to_string(GetLastError());
            return;
        }
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        input.reset(
            CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
        if (const Status listed = inherited.initialize(program, {input.get(), outWrite.get(), errWrite.get()});
            !listed) {
            startFailure_ = listed.error().message();
            return;
        }
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = input.get();
        startup.StartupInfo.hStdOutput = outWrite.get();
        startup.StartupInfo.hStdError = errWrite.get();
        startup.lpAttributeList = inherited.get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    const std::wstring wideProgram = toWide(program);
    std::wstring wideLine = toWide(commandLine);  // CreateProcessW may write into it
    std::wstring environment = environmentBlock(options);
    const std::wstring folder = toWide(options.workingFolder);
    const ProcessStart start = options.start != nullptr ? options.start : startProcess;
    auto startOnce = [&](PROCESS_INFORMATION& started) {
        return start(wideProgram.c_str(), wideLine.data(), captured ? TRUE : FALSE, flags, environment.data(),
                     folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started) != FALSE;
    };
    PROCESS_INFORMATION started{};
    bool ran = startOnce(started);
    DWORD error = ran ? ERROR_SUCCESS : GetLastError();
    if (!ran && error == kWineStartUpFailed) {
        // Wine's own start-up of the new process failed before the program
        // ran: nothing about the program, so it is started once more.
        startRetried_ =
            "note: starting " + program + " failed with error 1359 in Wine's process start-up; started again";
        std::fputs((startRetried_ + "\n").c_str(), stderr);
        // The command line may have been written into: the first one again.
        wideLine = toWide(commandLine);
        started = {};
        ran = startOnce(started);
        error = ran ? ERROR_SUCCESS : GetLastError();
    }
    if (!ran) {
        startFailure_ = "CreateProcessW " + program + " failed: " + std::to_string(error);
        return;
    }
    running_ = std::make_unique<Running>();
    running_->child = win::ProcessHandles(started);
    if (!captured) return;
    // Only the child holds the writing ends now.
    outWrite.reset();
    errWrite.reset();
    input.reset();
    running_->outRead = std::move(outRead);
    running_->errRead = std::move(errRead);
    running_->outReader.pipe = running_->outRead.get();
    running_->errReader.pipe = running_->errRead.get();
    running_->outThread.reset(CreateThread(nullptr, 0, readPipe, &running_->outReader, 0, nullptr));
    running_->errThread.reset(CreateThread(nullptr, 0, readPipe, &running_->errReader, 0, nullptr));
}

// Nothing is left to do when the program never started or its run was already collected by wait or
// stop. Otherwise this waits like wait does, and a program that had to be killed fails the test.
BackgroundProgram::~BackgroundProgram() {
    if (!running_ || running_->result) return;
    const ProgramRun run = finish(false);
    EXPECT_FALSE(run.timedOut) << program_ << " did not end";
}

ProgramRun BackgroundProgram::wait() { return finish(false); }

ProgramRun BackgroundProgram::stop() { return finish(true); }

// Ends the run once and remembers it. The process is waited for first, then its exit code is read,
// then the pipes are drained by their threads, which have been reading since the start, so a child
// that writes more than a pipe holds does not block.
ProgramRun BackgroundProgram::finish(bool stopNow) {
    if (!running_) return {};
    if (running_->result) return *running_->result;
    ProgramRun run;
    const HANDLE process = running_->child.process();
    // With `stopNow` the wait is skipped altogether, and the run does not count as timed out.
    if (stopNow || WaitForSingleObject(process, timeoutMilliseconds_) != WAIT_OBJECT_0) {
        run.timedOut = !stopNow;
        TerminateProcess(process, 1);
        // TerminateProcess only starts the ending; until it is complete, GetExitCodeProcess would
        // report the process as still active.
        WaitForSingleObject(process, 5000);
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    run.exitCode = code;

    // There are no threads when the streams are inherited; `out` and `err` then stay empty.
    if (running_->outThread) {
        // Something the child started may still hold the pipes: give it a
        // moment, then stop reading.
        HANDLE threads[] = {running_->outThread.get(), running_->errThread.get()};
        if (WaitForMultipleObjects(2, threads, TRUE, 10000) != WAIT_OBJECT_0) {
            // Makes the blocked ReadFile fail, which ends the loop in readPipe; what was read up
            // to then is kept.
            CancelSynchronousIo(threads[0]);
            CancelSynchronousIo(threads[1]);
            WaitForMultipleObjects(2, threads, TRUE, 5000);
            ADD_FAILURE() << "the output pipes of " << program_ << " stayed open after it ended";
        }
        run.out = std::move(running_->outReader.bytes);
        run.err = std::move(running_->errReader.bytes);
    }
    // A later wait, stop or the destructor finds this copy, so calling stop after wait gives the
    // finished run again and touches no process.
    running_->result = run;
    return run;
}

BackgroundTool::BackgroundTool(std::string_view name, const std::vector<std::string>& arguments)
    : BackgroundProgram(testTool(name), toolWords(testTool(name), arguments), backgroundToolOptions()) {
    EXPECT_TRUE(started()) << startFailure();
}

// A start that fails is reported here, but a time limit that passes is not: it shows only in
// `timedOut`, which the caller must check, as runToolAt does.
ProgramRun runCommandLine(const std::string& program, const std::string& commandLine, const RunOptions& options) {
    BackgroundProgram running(program, commandLine, options);
    if (!running.started()) {
        ADD_FAILURE() << running.startFailure();
        return {};
    }
    return running.wait();
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options) {
    return runCommandLine(program, buildCommandLine(arguments), options);
}

ProgramRun runTool(std::string_view name, const std::vector<std::string>& arguments) {
    return runToolAt(testTool(name), arguments);
}

ProgramRun runToolAt(const std::string& tool, const std::vector<std::string>& arguments) {
    RunOptions options;
    options.console = Console::None;
    // `tool` is given twice: as the file to start, and through toolWords as the first word of the
    // command line.
    ProgramRun run = runProgram(tool, toolWords(tool, arguments), options);
    EXPECT_FALSE(run.timedOut) << tool << " did not end";
    return run;
}

std::string builtQiv() { return joinPath({buildFolder(), "qiv.exe"}); }

std::string testTool(std::string_view name) {
    return joinPath({buildFolder(), "test-tools", std::string(name) + ".exe"});
}

std::string sourceFile(std::string_view relative) { return joinPath({environmentValue("QIV_SOURCE_DIR"), relative}); }

std::string placeQiv(const std::string& folder, std::string_view name) {
    const std::string target = joinPath({folder, name});
    copyFile(builtQiv(), target);
    return target;
}

ExtractOnlyRun runExtractOnly(const std::string& exe, const std::string& disc, const std::string& temp,
                              const std::vector<std::string>& flags) {
    const std::vector<std::string> before = listFolder(temp);
    std::vector<std::string> arguments{"qiv.exe"};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    ExtractOnlyRun extracted{runProgram(exe, arguments, {disc, {{"TMP", temp}, {"TEMP", temp}}}), {}};
    std::vector<std::string> added;
    for (const std::string& name : listFolder(temp)) {
        if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
    }
    if (added.size() == 1 && added[0].rfind("qiv-virtio-", 0) == 0) extracted.folder = joinPath({temp, added[0]});
    return extracted;
}

std::uint32_t openHandleCount() {
    std::uint32_t count = 0;
    // Handle values are multiples of 4, so this tries the 4095 values from 4 to 0x3FFC. A handle
    // above that range is not counted.
    for (std::uintptr_t value = 4; value < 0x4000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

}  // namespace qiv::test
