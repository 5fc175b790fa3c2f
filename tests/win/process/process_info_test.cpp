#include "win/process/process_info.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/path_text.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/programs.hpp"
#include "support/record.hpp"
#include "win/base/late_bind.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {
namespace {

TEST(ProcessInfo, UtilityPathComesFromTheSystemDirectory) {
    // SystemRoot must not decide which program runs elevated.
    {
        const test::EnvironmentOverride planted("SystemRoot", "C:\\planted");
        EXPECT_EQ(utilityPath(), "C:\\windows\\system32\\pnputil.exe");
    }
    {
        const test::EnvironmentOverride removed("SystemRoot", std::nullopt);
        EXPECT_EQ(utilityPath(), "C:\\windows\\system32\\pnputil.exe");
    }
}

TEST(ProcessInfo, ExecutablePathIsThisTestProgram) {
    const Result<std::string> path = executablePath();
    ASSERT_TRUE(path.ok()) << path.error().message();
    EXPECT_GT(path->size(), 3u);
    EXPECT_EQ(path->substr(1, 2), ":\\");
    EXPECT_NE(path->find("win_tests.exe"), std::string::npos) << *path;
}

// The decision, with the parent's id as read or unreadable.
TEST(RelaunchMarker, CountsOnlyWhenItNamesTheParent) {
    struct Case {
        const char* what;
        std::optional<std::wstring> marker;
        std::optional<std::uint32_t> parent;
        bool relaunched;
    };
    const Case cases[] = {
        {"no marker", std::nullopt, 1234, false},
        {"the parent's id", L"1234", 1234, true},
        {"the old fixed value, or a forged one", L"1", 1234, false},
        {"another process's id", L"1238", 1234, false},
        {"the id with more", L"12345", 1234, false},
        {"the id with a leading zero", L"01234", 1234, false},
        {"the id with a space", L"1234 ", 1234, false},
        // The parent cannot be read: a marker that is there counts, so
        // that the copies never ask again and again.
        {"unreadable parent, marker", L"1", std::nullopt, true},
        {"unreadable parent, no marker", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) EXPECT_EQ(markerNamesParent(c.marker, c.parent), c.relaunched) << c.what;
}

// The marker that a copy sets names itself: it means nothing to that copy.
TEST(RelaunchMarker, TheCopyThatSetsItIsNoRelaunchedCopy) {
    const test::EnvironmentOverride cleared("QIV_RELAUNCHED", std::nullopt);
    EXPECT_FALSE(isRelaunchedCopy());
    setRelaunchMarker();
    EXPECT_EQ(test::environmentValue("QIV_RELAUNCHED"), std::to_string(GetCurrentProcessId()));
    EXPECT_FALSE(isRelaunchedCopy());
}

// The real reading, in a child that inherits the variable: it counts only
// with this process's id, the child's parent.
TEST(RelaunchMarker, AChildCountsAsRelaunchedOnlyWithItsParentsId) {
    const test::ScratchFolder folder;
    const std::string report = folder.at("report.txt");
    const test::EnvironmentOverride reportVariable("QIV_PROBE_REPORT", report);
    const std::optional<std::uint32_t> ownParent = parentProcessId();
    ASSERT_TRUE(ownParent.has_value());
    struct Case {
        const char* what;
        std::optional<std::string> marker;
        const char* relaunched;
    };
    const Case cases[] = {
        {"no marker", std::nullopt, "0"},
        {"this process's id", std::to_string(GetCurrentProcessId()), "1"},
        {"forged", "1", "0"},
        // A marker left by an earlier copy higher up the chain.
        {"stale: the grandparent's id", std::to_string(*ownParent), "0"},
    };
    for (const Case& c : cases) {
        const test::EnvironmentOverride marker("QIV_RELAUNCHED", c.marker);
        test::removeTree(report);
        test::runTool("process_probe", {});
        const std::string record = test::readFile(report).value_or("");
        EXPECT_EQ(test::recordValues(record, "parent"), std::vector<std::string>{std::to_string(GetCurrentProcessId())})
            << c.what;
        EXPECT_EQ(test::recordValues(record, "relaunched"), std::vector<std::string>{c.relaunched}) << c.what;
    }
}

// A compatibility layer set to Windows 7 on a Windows 10 22H2: the
// version query says 7601, the kernel's own numbers say 19045 with their
// flag bits.
VOID NTAPI kernelNumbers19045(DWORD* major, DWORD* minor, DWORD* build) {
    *major = 10;
    *minor = 0;
    *build = 0xF0000000u | 19045u;
}

LONG NTAPI compatibilityLayer7601(PRTL_OSVERSIONINFOW version) {
    version->dwMajorVersion = 6;
    version->dwMinorVersion = 1;
    version->dwBuildNumber = 7601;
    return 0;
}

LONG NTAPI failingQuery(PRTL_OSVERSIONINFOW) { return static_cast<LONG>(0xC0000001u); }

TEST(WindowsBuild, TheKernelsNumbersOutrankTheCompatibilityLayer) {
    EXPECT_EQ(buildFrom(kernelNumbers19045, compatibilityLayer7601), 19045u);
    // Where ntdll lacks the kernel's numbers, the query is all there is.
    EXPECT_EQ(buildFrom(nullptr, compatibilityLayer7601), 7601u);
    EXPECT_EQ(buildFrom(nullptr, failingQuery), 0u);
    // The program's own sources: Wine answers both from the prefix's
    // version (Windows 10 here), and they agree.
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_EQ(late::RtlGetVersion(&version), 0);
    ASSERT_NE(late::RtlGetNtVersionNumbers.find(), nullptr);
    EXPECT_EQ(windowsBuild(), version.dwBuildNumber);
}

TEST(ProcessInfo, CommandLineIsTheProcesssOwn) {
    EXPECT_NE(commandLine().find("win_tests"), std::string::npos) << commandLine();
}

}  // namespace
}  // namespace qiv::win
