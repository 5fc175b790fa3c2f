// The test runner's start of a program: a start that Wine's own process
// start-up breaks (error 1359) is tried once more and logged; any other
// start failure, or a second 1359, still fails.
#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/console_probe_texts.hpp"

namespace qiv::test {
namespace {

// How many of the next starts fail, and with which error, before the
// real CreateProcessW takes over.
int failuresLeft = 0;
DWORD failureError = 0;
int startsTried = 0;

BOOL failingStart(const wchar_t* program, wchar_t* commandLine, BOOL inheritHandles, DWORD flags, void* environment,
                  const wchar_t* folder, STARTUPINFOW* startup, PROCESS_INFORMATION* started) {
    ++startsTried;
    if (failuresLeft > 0) {
        --failuresLeft;
        SetLastError(failureError);
        return FALSE;
    }
    return CreateProcessW(program, commandLine, nullptr, nullptr, inheritHandles, flags, environment, folder, startup,
                          started);
}

TEST(ProgramStart, OnlyWinesStartUpFailureIsTriedOnceMore) {
    struct Case {
        const char* what;
        int failures;
        DWORD error;
        int starts;
        bool runs;
        bool retried;
    };
    const Case cases[] = {
        {"no failure", 0, 0, 1, true, false},
        {"one 1359", 1, 1359, 2, true, true},
        {"1359 twice", 2, 1359, 2, false, true},
        {"another error", 1, ERROR_FILE_NOT_FOUND, 1, false, false},
    };
    const std::string probe = testTool("console_probe");
    for (const Case& c : cases) {
        failuresLeft = c.failures;
        failureError = c.error;
        startsTried = 0;
        RunOptions options;
        options.console = Console::None;
        options.start = failingStart;
        BackgroundProgram program(probe, {probe, "out"}, options);
        EXPECT_EQ(startsTried, c.starts) << c.what;
        EXPECT_EQ(program.started(), c.runs) << c.what << ": " << program.startFailure();
        EXPECT_EQ(!program.startRetried().empty(), c.retried) << c.what;
        if (c.runs) {
            const ProgramRun run = program.wait();
            EXPECT_EQ(run.exitCode, 0u) << c.what;
            EXPECT_EQ(run.out, kProbeOutText) << c.what;
        } else {
            EXPECT_NE(program.startFailure().find("failed: " + std::to_string(c.error)), std::string::npos)
                << c.what << ": " << program.startFailure();
        }
    }
}

}  // namespace
}  // namespace qiv::test
