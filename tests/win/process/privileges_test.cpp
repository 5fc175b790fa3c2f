// The administrator check and the relaunch through "runas", observed from
// outside with the probe of the test tools. Under Wine every process runs
// elevated and holds a linked limited token; "runas" starts the file
// without elevating it.
#include "win/process/privileges.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/command_line.hpp"
#include "core/path_text.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/folders_by_path.hpp"
#include "support/programs.hpp"
#include "support/record.hpp"
#include "win/base/file_system.hpp"
#include "win/base/handle.hpp"
#include "win/base/late_bind.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/temp_dir.hpp"
#include "win/process/process.hpp"
#include "win/process/process_info.hpp"

namespace qiv::win {
namespace {

using test::openHandleCount;
using test::testTool;

std::string readWhole(const std::string& path) { return test::readFile(path).value_or(""); }

// The token's elevation, asked directly.
bool tokenElevated() {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
    TOKEN_ELEVATION elevation{};
    DWORD length = 0;
    if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &length)) return false;
    return elevation.TokenIsElevated != 0;
}

// The value after "KEY " on a line of a probe report.
std::string field(const std::string& report, const std::string& key) {
    const std::vector<std::string> values = test::recordValues(report, key);
    return values.empty() ? "<missing>" : values.front();
}

// A started copy runs on its own: wait for its report.
std::string awaitReport(const std::string& path) {
    for (int i = 0; i < 300; ++i) {
        if (pathExists(path)) return readWhole(path);
        Sleep(100);
    }
    ADD_FAILURE() << "no report at " << path;
    return {};
}

class PrivilegesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.empty());
        reportPath_ = joinPath({folder_, "probe report.txt"});
        reportVariable_.emplace("QIV_PROBE_REPORT", reportPath_);
    }
    void TearDown() override { reportVariable_.reset(); }

    // The probe copied to `path`, so that the relaunch has a folder of ours.
    void placeProbe(const std::string& path) {
        const Status parent = test::makeFoldersByPath(directoryPart(path));
        ASSERT_TRUE(parent.ok()) << parent.error().message();
        ASSERT_TRUE(CopyFileW(toWide(testTool("process_probe")).c_str(), toWide(path).c_str(), FALSE))
            << path << ": " << GetLastError();
    }

    // A relaunched probe may still be ending and hold its folder when the
    // folder goes; the scratch folder waits for it.
    test::ScratchFolder scratch_;
    const std::string& folder_ = scratch_.path();
    std::string reportPath_;
    std::optional<test::EnvironmentOverride> reportVariable_;
};

TEST_F(PrivilegesTest, ElevatedProcessIsAdmin) {
    ASSERT_TRUE(tokenElevated()) << "the test process is expected to run elevated";
    EXPECT_TRUE(isAdmin());
}

TEST_F(PrivilegesTest, ProcessWithTheLinkedLimitedTokenIsNotAdmin) {
    const std::string probe = testTool("process_probe");
    const std::string launcher = testTool("limited_launcher");

    test::LetItRun watch;
    const ChildRun elevated = runCaptured(probe, {probe}, watch);
    ASSERT_TRUE(elevated.exitCode.has_value());
    EXPECT_EQ(*elevated.exitCode, 10u);
    EXPECT_EQ(field(readWhole(reportPath_), "admin"), "1");

    const ChildRun limited = runCaptured(launcher, {launcher, probe}, watch);
    ASSERT_TRUE(limited.exitCode.has_value()) << limited.output;
    EXPECT_EQ(*limited.exitCode, 11u) << limited.output;
    const std::string report = readWhole(reportPath_);
    EXPECT_EQ(field(report, "admin"), "0");
    // The token is closed also when it says "not elevated".
    EXPECT_EQ(field(report, "handles-left"), "0");
}

TEST_F(PrivilegesTest, CheckClosesTheTokenEveryTime) {
    isAdmin();  // the first call binds the functions and loads their library
    const DWORD before = openHandleCount();
    for (int i = 0; i < 20; ++i) isAdmin();
    const DWORD after = openHandleCount();
    EXPECT_EQ(after, before);
}

TEST_F(PrivilegesTest, RelaunchStartsTheFileWithoutArgumentsInItsOwnFolder) {
    // A folder with a space, as a disc label might give.
    const std::string probe = joinPath({folder_, "driver disc", "setup probe.exe"});
    placeProbe(probe);

    ASSERT_TRUE(relaunchElevated(probe));
    const std::string report = awaitReport(reportPath_);
    const std::vector<std::string> words = splitCommandLine(field(report, "commandline"));
    ASSERT_EQ(words.size(), 1u) << field(report, "commandline");
    EXPECT_EQ(words[0], probe);
    EXPECT_EQ(field(report, "cwd"), joinPath({folder_, "driver disc"}));
}

TEST_F(PrivilegesTest, RelaunchFromADriveRootKeepsTheRootsBackslash) {
    const std::string probe = "C:\\qiv-probe-" + std::to_string(GetCurrentProcessId()) + ".exe";
    placeProbe(probe);

    const bool started = relaunchElevated(probe);
    const std::string report = started ? awaitReport(reportPath_) : std::string();
    // The copy has ended once its report is there; its file may stay busy
    // for a moment longer.
    for (int i = 0; i < 50 && !DeleteFileW(toWide(probe).c_str()); ++i) Sleep(100);
    ASSERT_TRUE(started);
    EXPECT_EQ(field(report, "cwd"), "C:\\");
}

// COM is the relaunch's for the length of the call only: afterwards the
// thread is as before, so setting it up anew is not "already done". A
// thread in the multithreaded apartment, where the single-threaded one is
// refused, relaunches all the same.
TEST_F(PrivilegesTest, RelaunchLeavesTheThreadsComAsItWasAndGoesOnWithoutIt) {
    const auto initialize = late::CoInitializeEx.find();
    const auto uninitialize = late::CoUninitialize.find();
    ASSERT_NE(initialize, nullptr);
    ASSERT_NE(uninitialize, nullptr);
    const std::string probe = joinPath({folder_, "setup probe.exe"});
    placeProbe(probe);

    ASSERT_TRUE(relaunchElevated(probe));
    awaitReport(reportPath_);
    EXPECT_EQ(initialize(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    uninitialize();

    ASSERT_TRUE(SUCCEEDED(initialize(nullptr, COINIT_MULTITHREADED)));
    EXPECT_EQ(initialize(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    DeleteFileW(toWide(reportPath_).c_str());
    EXPECT_TRUE(relaunchElevated(probe));
    awaitReport(reportPath_);
    uninitialize();
}

TEST_F(PrivilegesTest, RelaunchOfAFileThatIsNotThereIsRefused) {
    EXPECT_FALSE(relaunchElevated(joinPath({folder_, "gone", "qiv.exe"})));
}

}  // namespace
}  // namespace qiv::win
