// Runs programs for the end-to-end tests: the real qiv.exe under Wine,
// with standard output and error on pipes of their own.
#include "e2e/harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>

#include "core/command_line.hpp"
#include "core/path_text.hpp"
#include "win/handle.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::e2e {
namespace {

using win::fromWide;
using win::toWide;
using win::UniqueHandle;

// Passed to a reader thread by address, so it has to stay in place while that thread runs. The
// pipe handle is borrowed; runCommandLine owns it.
struct PipeReader {
    HANDLE pipe = nullptr;
    std::string bytes;
};

// Collects bytes until ReadFile fails, which happens once the last write end of the pipe is closed
// or the read is cancelled. What came before that is kept.
DWORD WINAPI readPipe(void* context) {
    auto* reader = static_cast<PipeReader*>(context);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(reader->pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) reader->bytes.append(buffer, got);
    return 0;
}

std::string environmentValue(const char* name) {
    const std::wstring wideName = toWide(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    // An unset variable gives an empty string. Otherwise this size counts the closing null and the
    // second call's length does not: for "C:\b" they are 5 and 4, hence the resize below.
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    value.resize(length);
    return fromWide(value);
}

// A copy of the test's environment with the changes applied; names compare
// without regard to case, as the system does.
std::wstring environmentBlock(const RunOptions& options) {
    // The upper-case key lets a change to "Path" replace an inherited "PATH" instead of adding a
    // second entry, and the map's order gives the sorted block that Windows expects.
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> variables;  // upper name -> (name, value)
    auto upper = [](std::wstring text) {
        std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return towupper(c); });
        return text;
    };
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        // Searching from the second character keeps such an entry whole: its name becomes "=C:"
        // and its value the folder.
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
            // A change without a value takes the variable away, so the child does not inherit the
            // one of the test process.
            variables.erase(upper(wideName));
        }
    }
    // Each entry ends with a null and one more null closes the block, as in A=1, null, B=2, null,
    // null.
    std::wstring result;
    for (const auto& entry : variables) result += entry.second.first + L"=" + entry.second.second + L'\0';
    result += L'\0';
    return result;
}

// Both ends are created inheritable, then the read end is taken back, so that only the write end
// can pass to the child.
bool makePipe(UniqueHandle& readEnd, UniqueHandle& writeEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0)) return false;
    return SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

}  // namespace

// Starts the program with the command line exactly as given, collects its output on two threads
// and waits for its end. Pipes that cannot be made and a program that cannot be started are
// recorded as test failures and give back a run without output. A timeout only sets timedOut, so
// the caller has to check it.
ProgramRun runCommandLine(const std::string& program, const std::string& commandLine, const RunOptions& options) {
    ProgramRun run;
    UniqueHandle outRead, outWrite, errRead, errWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) {
        ADD_FAILURE() << "CreatePipe failed: " << GetLastError();
        return run;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Reading from NUL reports the end of input at once, so a program that waits for standard
    // input does not hang the test.
    UniqueHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                   0, nullptr));

    // Limits inheritance to these three handles, although CreateProcessW is told to inherit.
    // Otherwise any other inheritable handle of the test process would leak into the child. The
    // attribute list refers to this array, so the array must live until the list is deleted.
    HANDLE inherited[] = {input.get(), outWrite.get(), errWrite.get()};
    SIZE_T attributeSize = 0;
    // This call is expected to fail; it only reports how much memory the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    std::vector<unsigned char> attributeMemory(attributeSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeMemory.data());
    InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize);
    UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                              nullptr);

    STARTUPINFOEXW startup{};
    // The size of the extended structure, to match EXTENDED_STARTUPINFO_PRESENT; the attribute
    // list depends on both.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = outWrite.get();
    startup.StartupInfo.hStdError = errWrite.get();
    startup.lpAttributeList = attributes;

    std::wstring wideProgram = toWide(program);
    // CreateProcessW may write into the command line, so it needs a buffer of its own that can be
    // changed.
    std::wstring wideLine = toWide(commandLine);
    std::wstring environment = environmentBlock(options);
    // Left empty, the child starts in the current folder of the test process.
    std::wstring folder = toWide(options.workingDirectory);
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessW(wideProgram.c_str(), wideLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, environment.data(),
                                   folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started);
    // Saved before the cleanup calls below can overwrite it.
    const DWORD startError = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    // The child has its own copies by now. While the test still held a write end, the readers
    // would never see the end of the pipes.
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
    // Both pipes are drained while the child runs. A child that fills a pipe nobody reads blocks
    // in its write, and reading one pipe after the other could leave both sides waiting.
    UniqueHandle outThread(CreateThread(nullptr, 0, readPipe, &outReader, 0, nullptr));
    UniqueHandle errThread(CreateThread(nullptr, 0, readPipe, &errReader, 0, nullptr));

    if (WaitForSingleObject(child.process(), options.timeoutMilliseconds) != WAIT_OBJECT_0) {
        run.timedOut = true;
        // Only this process is ended, not those it started. Termination finishes after the call
        // returns, so the wait lets the exit code settle; a program stopped here reports 1.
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
        // Makes a blocked ReadFile return with an error, which ends the loop in readPipe.
        CancelSynchronousIo(outThread.get());
        CancelSynchronousIo(errThread.get());
        WaitForMultipleObjects(2, threads, TRUE, 5000);
        ADD_FAILURE() << "the output pipes of " << program << " stayed open after it ended";
    }
    run.out = std::move(outReader.bytes);
    run.err = std::move(errReader.bytes);
    return run;
}

// The program's name is not put in front of the arguments: the first one has to be the word that
// the child sees as its own name.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options) {
    return runCommandLine(program, buildCommandLine(arguments), options);
}

// The build folder comes from the environment when the tests run, not from a constant fixed at
// build time.
std::string builtQiv() { return joinPath({environmentValue("QIV_BUILD_DIR"), "qiv.exe"}); }

std::string testTool(std::string_view name) {
    return joinPath({environmentValue("QIV_BUILD_DIR"), "test-tools", std::string(name) + ".exe"});
}

std::string sourceFile(std::string_view relative) {
    return joinPath({environmentValue("QIV_SOURCE_DIR"), relative});
}

ScratchFolder::ScratchFolder() {
    // Shared by all scratch folders of the process, so two made within the same clock tick still
    // get different names.
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    const std::string base = fromWide(std::wstring_view(temp, length));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = joinPath({base, "qiv-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                                          std::to_string(GetTickCount()) + "-" +
                                                          std::to_string(counter++)});
        // Creation fails when the name is taken, so success means the folder is new. The next
        // attempt has a higher counter and thus another name. After 100 failures the path stays
        // empty and the destructor removes nothing.
        if (CreateDirectoryW(toWide(candidate).c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
    }
    ADD_FAILURE() << "no scratch folder could be made in " << base;
}

ScratchFolder::~ScratchFolder() {
    if (!path_.empty()) e2e::removeTree(path_);
}

std::string ScratchFolder::at(std::string_view relative) const { return joinPath({path_, relative}); }

// Makes the parent folders first and replaces a file that is already there. A failed assertion
// leaves only this function; the calling test goes on.
void writeFile(const std::string& path, std::string_view bytes) {
    makeFolder(directoryPart(path));
    UniqueHandle file(CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid()) << "create " << path << ": " << GetLastError();
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        // At most 1 MiB a call, which always fits a DWORD. 2,500,000 bytes go out as 1,048,576,
        // 1,048,576 and 402,848 if each write is complete; a shorter write is continued from where
        // it stopped.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        ASSERT_TRUE(WriteFile(file.get(), bytes.data() + done, chunk, &wrote, nullptr)) << "write " << path;
        done += wrote;
    }
}

// A file that cannot be opened gives a test failure and an empty string, so the result alone does
// not tell it from an empty file.
std::string readFile(const std::string& path) {
    UniqueHandle file(CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
    if (!file.valid()) {
        ADD_FAILURE() << "open " << path << ": " << GetLastError();
        return {};
    }
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

void makeFolder(const std::string& path) {
    const std::string clean = cleanPath(path);
    const DWORD attributes = GetFileAttributesW(toWide(clean).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return;
    const std::string parent = directoryPart(clean);
    // Parents come first, because CreateDirectoryW makes just the last part of a path. The
    // recursion ends at a folder that exists or at a path that is its own parent.
    if (parent != clean) makeFolder(parent);
    // Another process may make the folder after the check above, which is as good as making it
    // here.
    if (!CreateDirectoryW(toWide(clean).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        ADD_FAILURE() << "mkdir " << clean << ": " << GetLastError();
    }
}

// True for folders as well as files.
bool exists(const std::string& path) { return GetFileAttributesW(toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

void copyFile(const std::string& from, const std::string& to) {
    makeFolder(directoryPart(to));
    // FALSE lets the copy replace an existing target.
    ASSERT_TRUE(CopyFileW(toWide(from).c_str(), toWide(to).c_str(), FALSE))
        << "copy " << from << " to " << to << ": " << GetLastError();
}

// A missing path is no error, and what cannot be deleted is left without a test failure.
void removeTree(const std::string& path) {
    const std::wstring wide = toWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        // The contents go first, since RemoveDirectoryW takes only an empty folder.
        for (const std::string& name : listFolder(path)) removeTree(joinPath({path, name}));
        RemoveDirectoryW(wide.c_str());
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // A junction or a link to a folder is removed itself and not entered, so what it points to
        // keeps its files.
        RemoveDirectoryW(wide.c_str());
    } else {
        // DeleteFileW refuses a read-only file, so the attribute is cleared first.
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(wide.c_str());
    }
}

// Names only, without the folder, and sorted so that the order does not depend on the file system.
// A folder that cannot be searched gives an empty list.
std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    win::FindHandle search(FindFirstFileW(toWide(joinPath({path, "*"})).c_str(), &found));
    if (!search.valid()) return names;
    do {
        const std::wstring name = found.cFileName;
        // With "." in the list, removeTree would enter the same folder again and again.
        if (name != L"." && name != L"..") names.push_back(fromWide(name));
    } while (FindNextFileW(search.get(), &found));
    std::sort(names.begin(), names.end());
    return names;
}

// Gives a test its own copy of the built program, in a folder and under a name it chooses. The
// path comes back even when the copy failed; copyFile has recorded the failure by then.
std::string placeQiv(const std::string& folder, std::string_view name) {
    const std::string target = joinPath({folder, name});
    copyFile(builtQiv(), target);
    return target;
}

}  // namespace qiv::e2e
