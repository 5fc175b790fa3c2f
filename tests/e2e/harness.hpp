// Running the real qiv.exe (and the test tools) from a Windows-side test:
// separate standard output and error, the 32-bit exit status, a time limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qiv::e2e {

struct ProgramRun {
    std::string out;  // standard output bytes
    std::string err;  // standard error bytes
    std::uint32_t exitCode = 0;
    bool timedOut = false;  // killed after the time limit
};

struct RunOptions {
    std::string workingDirectory;  // empty: the test's own
    // Variables to set (a value) or remove (nullopt) in a copy of the
    // test's environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::uint32_t timeoutMilliseconds = 60000;
};

// Starts `program` with `arguments` (arguments[0] is the program name as
// it appears on the command line), standard input from NUL.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options = {});

// The same with a raw command line, for tests of the parsing itself.
ProgramRun runCommandLine(const std::string& program, const std::string& commandLine,
                          const RunOptions& options = {});

// The build's qiv.exe and the test tools (build/windows/test-tools/NAME.exe).
std::string builtQiv();
std::string testTool(std::string_view name);
// A file of the source tree (relative path with '/').
std::string sourceFile(std::string_view relative);

// A fresh folder in the system's temporary folder, removed with all its
// content when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with a relative path ('/' or '\').
    std::string at(std::string_view relative) const;

private:
    std::string path_;
};

// File helpers on UTF-8 paths; failures stop the test (gtest assertions).
void writeFile(const std::string& path, std::string_view bytes);  // parents made
std::string readFile(const std::string& path);
void makeFolder(const std::string& path);  // with parents
bool exists(const std::string& path);
void copyFile(const std::string& from, const std::string& to);
void removeTree(const std::string& path);
// Entries (files and folders) directly in a folder, sorted.
std::vector<std::string> listFolder(const std::string& path);

// Puts a copy of qiv.exe into `folder` (a "disc") and returns its path.
std::string placeQiv(const std::string& folder, std::string_view name = "qiv.exe");

}  // namespace qiv::e2e
