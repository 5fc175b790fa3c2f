/*
 * Checks what the process reports about itself: its own path, its command line, the path of the
 * system utility and the relaunch marker, with environment variables changed to show which answers
 * follow them.
 */
#include "win/process_info.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "core/path_text.hpp"
#include "support/environment.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

TEST(ProcessInfo, UtilityPathComesFromTheSystemDirectory) {
    // SystemRoot must not decide which program runs elevated.
    {
        const test::EnvironmentOverride planted("SystemRoot", "C:\\planted");
        EXPECT_EQ(utilityPath(), "C:\\windows\\system32\\pnputil.exe");
    }
    {
        // A missing variable is its own case: a path built from it would lose its root here.
        const test::EnvironmentOverride removed("SystemRoot", std::nullopt);
        EXPECT_EQ(utilityPath(), "C:\\windows\\system32\\pnputil.exe");
    }
}

TEST(ProcessInfo, ExecutablePathIsThisTestProgram) {
    const Result<std::string> path = executablePath();
    ASSERT_TRUE(path.ok()) << path.error().message();
    // More than three characters means that something follows a drive root such as C:\, whatever
    // the drive letter.
    EXPECT_GT(path->size(), 3u);
    EXPECT_EQ(path->substr(1, 2), ":\\");
    EXPECT_NE(path->find("win_tests.exe"), std::string::npos) << *path;
}

TEST(ProcessInfo, RelaunchMarkerIsSeenOnlyOnceSet) {
    SetEnvironmentVariableW(L"QIV_RELAUNCHED", nullptr);
    EXPECT_FALSE(relaunchMarkerPresent());
    // A variable that exists but holds 0 still counts as no marker.
    SetEnvironmentVariableW(L"QIV_RELAUNCHED", L"0");
    EXPECT_FALSE(relaunchMarkerPresent());
    setRelaunchMarker();
    EXPECT_TRUE(relaunchMarkerPresent());
    // The environment belongs to the whole process, so a marker left set would be seen by later
    // tests in it.
    SetEnvironmentVariableW(L"QIV_RELAUNCHED", nullptr);
}

TEST(ProcessInfo, CommandLineIsTheProcesssOwn) {
    EXPECT_NE(commandLine().find("win_tests"), std::string::npos) << commandLine();
}

}  // namespace
}  // namespace qiv::win
