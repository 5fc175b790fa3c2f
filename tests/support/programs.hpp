// Running programs from a Windows-side test: the real qiv.exe, the test
// tools and host programs, to their end or in the background while the
// test acts, with standard output and error apart, the 32-bit exit status
// and a time limit; where the build put them; and the handles of this
// process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win/base/windows.hpp"
#include "win/process/process.hpp"

namespace qiv::test {

// A watch for the program's process runner that lets every child run and
// keeps what it was told: the handle while the child is known, and how
// many times it heard of a start and of an end.
class LetItRun final : public win::ChildWatch {
public:
    bool started(HANDLE process) override {
        ++starts;
        known = process;
        return true;
    }
    void ended() override {
        ++ends;
        // The handle must still be open here, the child ended.
        endedWhileOpen = WaitForSingleObject(known, 0) == WAIT_OBJECT_0;
        known = nullptr;
    }

    HANDLE known = nullptr;
    int starts = 0;
    int ends = 0;
    bool endedWhileOpen = false;
};

struct ProgramRun {
    std::string out;  // standard output bytes
    std::string err;  // standard error bytes
    std::uint32_t exitCode = 0;
    bool timedOut = false;  // killed after the time limit
};

enum class Console {
    Inherit,  // the test's console, if it has one
    None,     // a detached process: the program has no console at all
};

enum class Streams {
    Captured,   // standard input from NUL, output and error on pipes of their own
    Inherited,  // the test's own standard handles, as the system passes them on
};

// How a process is started: CreateProcessW's arguments less the two
// security descriptors. A test of the runner puts another in place.
using ProcessStart = BOOL (*)(const wchar_t* program, wchar_t* commandLine, BOOL inheritHandles, DWORD flags,
                              void* environment, const wchar_t* folder, STARTUPINFOW* startup,
                              PROCESS_INFORMATION* started);

struct RunOptions {
    std::string workingFolder;  // empty: the test's own
    // Variables to set (a value) or remove (nullopt) in a copy of the
    // test's environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::uint32_t timeoutMilliseconds = 60000;
    Console console = Console::Inherit;
    Streams streams = Streams::Captured;
    ProcessStart start = nullptr;  // null: CreateProcessW
};

// A program that runs while the test acts, started at construction. It is
// waited for when the object goes (within the time limit; after it, it is
// stopped and the test fails).
class BackgroundProgram {
public:
    // `arguments[0]` is the program name as it appears on the command line.
    BackgroundProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options = {});
    // With a raw command line, for tests of the parsing itself.
    BackgroundProgram(const std::string& program, const std::string& commandLine, const RunOptions& options = {});
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // Empty when the program runs, else why it could not be started.
    const std::string& startFailure() const { return startFailure_; }
    // The line written to standard error when the first start failed in
    // Wine's own process start-up and the program was started again; empty
    // otherwise.
    const std::string& startRetried() const { return startRetried_; }
    bool started() const { return startFailure_.empty(); }

    // Waits until it ends, at most the time limit (then it is stopped and
    // the run says timedOut), and gives what it wrote and its exit status.
    ProgramRun wait();
    // Stops it at once (exit status 1) and gives what it wrote.
    ProgramRun stop();

private:
    struct Running;
    ProgramRun finish(bool stopNow);

    std::string program_;
    std::uint32_t timeoutMilliseconds_;
    std::string startFailure_;
    std::string startRetried_;
    std::unique_ptr<Running> running_;
};

// One of the test tools in the background, without a console; a tool that
// cannot start, or does not end within 70 s of its start, fails the test
// (the tools give up whatever they wait for after 60 s).
class BackgroundTool : public BackgroundProgram {
public:
    BackgroundTool(std::string_view name, const std::vector<std::string>& arguments);
};

// Runs `program` with `arguments` to its end (arguments[0] is the
// program name as it appears on the command line); a program that cannot
// be started fails the test.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options = {});

// The same with a raw command line, for tests of the parsing itself.
ProgramRun runCommandLine(const std::string& program, const std::string& commandLine, const RunOptions& options = {});

// One of the test tools with `arguments` after its name, without a
// console; a tool that does not end in time fails the test.
ProgramRun runTool(std::string_view name, const std::vector<std::string>& arguments);
// The same for a copy of a tool elsewhere.
ProgramRun runToolAt(const std::string& path, const std::vector<std::string>& arguments);

// The build's qiv.exe and the test tools (BUILD/test-tools/NAME.exe),
// found from the test program's own place (BUILD/tests).
std::string builtQiv();
std::string testTool(std::string_view name);
// A file of the source tree (relative path with '/').
std::string sourceFile(std::string_view relative);

// Puts a copy of qiv.exe into `folder` (a "disc") and returns its path.
std::string placeQiv(const std::string& folder, std::string_view name = "qiv.exe");

// A run of the qiv.exe at `exe` as extract only: `flags` after its name,
// started in `disc` with TMP and TEMP at `temp`. `folder` is the path of
// the one entry that the run added to `temp` when that is an extraction
// folder ("qiv-virtio-N"), read through `temp` as the program names it;
// empty when the run added none, more than one, or another.
struct ExtractOnlyRun {
    ProgramRun run;
    std::string folder;
};
ExtractOnlyRun runExtractOnly(const std::string& exe, const std::string& disc, const std::string& temp,
                              const std::vector<std::string>& flags = {"-x"});

// Open handles of this process, counted by trying every small handle
// value (under Wine, GetProcessHandleCount does not follow them).
std::uint32_t openHandleCount();

}  // namespace qiv::test
