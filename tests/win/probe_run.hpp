// Runs one of the test tools (build/test-tools/NAME.exe) in a process of
// its own, without a console, standard input from NUL, standard output
// and standard error each into a file of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win/handle.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win::testing {

// Starts a tool, waits for its end and hands back what it wrote and its exit code. The name
// becomes a path next to the test build, the child inherits three file handles, and the two output
// files are read and deleted after it ends. Files rather than pipes mean that a child with much
// output never blocks on a reader.
struct ProbeRun {
    std::string out;
    std::string err;
    // Stays at this value when the program could not be started.
    std::uint32_t exitCode = 0xFFFFFFFF;
};

// For a test program at C:\b\tests\t.exe, the first cut leaves C:\b\tests and the second C:\b,
// which gives C:\b\test-tools\NAME.exe.
inline std::wstring probePath(const std::wstring& name) {
    std::wstring self(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    self.resize(length);
    self.erase(self.find_last_of(L'\\'));  // the test program's folder
    self.erase(self.find_last_of(L'\\'));  // the build folder
    return self + L"\\test-tools\\" + name + L".exe";
}

inline std::wstring scratchFile(const wchar_t* prefix) {
    std::wstring folder(32768, L'\0');
    folder.resize(GetTempPathW(static_cast<DWORD>(folder.size()), folder.data()));
    std::wstring file(32768, L'\0');
    // With 0 as the number, the call picks an unused name and creates the empty file, so the
    // caller has to delete it.
    GetTempFileNameW(folder.c_str(), prefix, 0, file.data());
    file.resize(wcslen(file.c_str()));
    return file;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string readAll(const std::wstring& path) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (file && ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

inline UniqueHandle inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
    // TRUE makes the handle inheritable; without it the child could not use its standard handles.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    return UniqueHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// `arguments` follow the program's name; none of them holds a space.
inline ProbeRun runProbeAt(const std::wstring& program, const std::vector<std::string>& arguments) {
    ProbeRun run;
    std::wstring commandLine = L"\"" + program + L"\"";
    for (const std::string& argument : arguments) commandLine += L" " + toWide(argument);

    const std::wstring outPath = scratchFile(L"out");
    const std::wstring errPath = scratchFile(L"err");
    {
        UniqueHandle in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
        UniqueHandle out = inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
        UniqueHandle err = inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
        EXPECT_TRUE(in && out && err);

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.get();
        startup.hStdOutput = out.get();
        startup.hStdError = err.get();
        PROCESS_INFORMATION info{};
        // CreateProcessW may write to the command line, hence the modifiable buffer. The TRUE
        // passes on the inheritable handles.
        const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                            DETACHED_PROCESS, nullptr, nullptr, &startup, &info);
        const DWORD startError = GetLastError();
        EXPECT_TRUE(started) << "start " << fromWide(program) << ": error " << startError;
        if (started) {
            const ProcessHandles child(info);
            // At most 60 seconds, so that a hanging child fails the test instead of stalling it.
            const DWORD waited = WaitForSingleObject(child.process(), 60000);
            EXPECT_EQ(waited, WAIT_OBJECT_0) << fromWide(commandLine) << " did not end";
            if (waited != WAIT_OBJECT_0) TerminateProcess(child.process(), 99);
            DWORD code = 0;
            GetExitCodeProcess(child.process(), &code);
            run.exitCode = code;
        }
    }
    // Read only after the block above has closed this process's writing handles: readAll shares
    // reading alone, so an open writer would make its open fail.
    run.out = readAll(outPath);
    run.err = readAll(errPath);
    DeleteFileW(outPath.c_str());
    DeleteFileW(errPath.c_str());
    return run;
}

inline ProbeRun runProbe(const std::wstring& name, const std::vector<std::string>& arguments) {
    return runProbeAt(probePath(name), arguments);
}

}  // namespace qiv::win::testing
