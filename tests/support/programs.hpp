// Running programs from a Windows-side test: the real qiv.exe and the test
// tools, with standard output and error apart, the 32-bit exit status and
// a time limit; where the build put them; and the handles of this process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qiv::test {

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

struct RunOptions {
    std::string workingDirectory;  // empty: the test's own
    // Variables to set (a value) or remove (nullopt) in a copy of the
    // test's environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::uint32_t timeoutMilliseconds = 60000;
    Console console = Console::Inherit;
};

// Starts `program` with `arguments` (arguments[0] is the program name as
// it appears on the command line), standard input from NUL.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options = {});

// The same with a raw command line, for tests of the parsing itself.
ProgramRun runCommandLine(const std::string& program, const std::string& commandLine,
                          const RunOptions& options = {});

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

// Open handles of this process, counted by trying every small handle
// value (under Wine, GetProcessHandleCount does not follow them).
std::uint32_t openHandleCount();

}  // namespace qiv::test
