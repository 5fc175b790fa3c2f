// Runs programs for the Windows tests: the real qiv.exe and the test tools,
// with standard output and error on pipes of their own.
#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/command_line.hpp"
#include "core/path_text.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "win/handle.hpp"
#include "win/process_info.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::test {
namespace {

using win::fromWide;
using win::toWide;
using win::UniqueHandle;

struct PipeReader {
    HANDLE pipe = nullptr;
    std::string bytes;
};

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
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> variables;  // upper name -> (name, value)
    auto upper = [](std::wstring text) {
        std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return towupper(c); });
        return text;
    };
    wchar_t* block = GetEnvironmentStringsW();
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
            variables[upper(wideName)] = {wideName, toWide(*value)};
        } else {
            variables.erase(upper(wideName));
        }
    }
    std::wstring result;
    for (const auto& entry : variables) result += entry.second.first + L"=" + entry.second.second + L'\0';
    result += L'\0';
    return result;
}

bool makePipe(UniqueHandle& readEnd, UniqueHandle& writeEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0)) return false;
    return SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

// The test programs sit in BUILD\tests.
std::string buildFolder() {
    const Result<std::string> self = win::executablePath();
    EXPECT_TRUE(self.ok()) << self.error().message();
    return self ? joinPath({directoryPart(*self), ".."}) : std::string();
}

}  // namespace

ProgramRun runCommandLine(const std::string& program, const std::string& commandLine, const RunOptions& options) {
    ProgramRun run;
    UniqueHandle outRead, outWrite, errRead, errWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) {
        ADD_FAILURE() << "CreatePipe failed: " << GetLastError();
        return run;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                   0, nullptr));

    HANDLE inherited[] = {input.get(), outWrite.get(), errWrite.get()};
    SIZE_T attributeSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    std::vector<unsigned char> attributeMemory(attributeSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeMemory.data());
    InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize);
    UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                              nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = outWrite.get();
    startup.StartupInfo.hStdError = errWrite.get();
    startup.lpAttributeList = attributes;

    std::wstring wideProgram = toWide(program);
    std::wstring wideLine = toWide(commandLine);
    std::wstring environment = environmentBlock(options);
    std::wstring folder = toWide(options.workingDirectory);
    PROCESS_INFORMATION started{};
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    if (options.console == Console::None) flags |= DETACHED_PROCESS;
    const BOOL ok = CreateProcessW(wideProgram.c_str(), wideLine.data(), nullptr, nullptr, TRUE, flags, environment.data(),
                                   folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started);
    const DWORD startError = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    outWrite.reset();
    errWrite.reset();
    input.reset();
    if (!ok) {
        ADD_FAILURE() << "CreateProcessW " << program << " failed: " << startError;
        return run;
    }
    win::ProcessHandles child(started);

    PipeReader outReader{outRead.get(), {}};
    PipeReader errReader{errRead.get(), {}};
    UniqueHandle outThread(CreateThread(nullptr, 0, readPipe, &outReader, 0, nullptr));
    UniqueHandle errThread(CreateThread(nullptr, 0, readPipe, &errReader, 0, nullptr));

    if (WaitForSingleObject(child.process(), options.timeoutMilliseconds) != WAIT_OBJECT_0) {
        run.timedOut = true;
        TerminateProcess(child.process(), 1);
        WaitForSingleObject(child.process(), 5000);
    }
    DWORD code = 0;
    GetExitCodeProcess(child.process(), &code);
    run.exitCode = code;

    // Something the child started may still hold the pipes: give it a
    // moment, then stop reading.
    HANDLE threads[] = {outThread.get(), errThread.get()};
    if (WaitForMultipleObjects(2, threads, TRUE, 10000) != WAIT_OBJECT_0) {
        CancelSynchronousIo(outThread.get());
        CancelSynchronousIo(errThread.get());
        WaitForMultipleObjects(2, threads, TRUE, 5000);
        ADD_FAILURE() << "the output pipes of " << program << " stayed open after it ended";
    }
    run.out = std::move(outReader.bytes);
    run.err = std::move(errReader.bytes);
    return run;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options) {
    return runCommandLine(program, buildCommandLine(arguments), options);
}

ProgramRun runTool(std::string_view name, const std::vector<std::string>& arguments) {
    return runToolAt(testTool(name), arguments);
}

ProgramRun runToolAt(const std::string& tool, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{tool};
    words.insert(words.end(), arguments.begin(), arguments.end());
    RunOptions options;
    options.console = Console::None;
    ProgramRun run = runProgram(tool, words, options);
    EXPECT_FALSE(run.timedOut) << tool << " did not end";
    return run;
}

std::string builtQiv() { return joinPath({buildFolder(), "qiv.exe"}); }

std::string testTool(std::string_view name) {
    return joinPath({buildFolder(), "test-tools", std::string(name) + ".exe"});
}

std::string sourceFile(std::string_view relative) {
    return joinPath({environmentValue("QIV_SOURCE_DIR"), relative});
}

std::string placeQiv(const std::string& folder, std::string_view name) {
    const std::string target = joinPath({folder, name});
    copyFile(builtQiv(), target);
    return target;
}

std::uint32_t openHandleCount() {
    std::uint32_t count = 0;
    for (std::uintptr_t value = 4; value < 0x4000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

}  // namespace qiv::test
