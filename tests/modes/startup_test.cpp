#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modes/fake_system.hpp"
#include "modes/modes.hpp"
#include "support/user_lines.hpp"

namespace qiv::test {
namespace {

bool called(const FakeSystem& system, const std::string& prefix) { return countCalls(system, prefix) > 0; }

struct ModeCase {
    std::vector<std::string> arguments;
    bool archivePresent;
    const char* expectedMode;  // the first call that tells the mode apart
};

TEST(Startup, ChoosesTheModeByTheTable) {
    const ModeCase cases[] = {
        {{}, false, "install"},
        {{}, true, "install"},
        {{"-x"}, false, "install"},
        {{"-x", "-n"}, false, "dry"},
        {{"-n", "-x"}, true, "extract"},
        {{"-x"}, true, "extract"},
        {{"-n"}, true, "dry"},
        {{"-n", "false"}, false, "dry"},
        {{"-n=false", "-x=0"}, true, "install"},
        {{"/n"}, false, "install"},
        {{"foo", "-n"}, false, "install"},
    };
    for (const auto& c : cases) {
        FakeSystem system;
        if (c.archivePresent) system.existingPaths.push_back("C:\\disc\\drivers.zip");
        system.infsByRoot["C:\\disc"] = {"a\\x.inf"};
        system.extractedFolder = "C:\\temp\\qiv-virtio-1";
        std::vector<std::string> words{"qiv.exe"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(runProgram(words, system), 0);

        std::string mode;
        if (system.out.find("[extract-only]") != std::string::npos ||
            system.out.find("解压失败") != std::string::npos) {
            mode = "extract";
        } else if (system.out.find("[dry-run]") != std::string::npos) {
            mode = "dry";
        } else {
            mode = "install";
        }
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "]";
        EXPECT_EQ(mode, c.expectedMode) << shown << (c.archivePresent ? " with archive" : " without archive");
        EXPECT_EQ(countCalls(system, "pathExists C:\\disc\\drivers.zip"), 1) << shown;
        EXPECT_EQ(system.out.rfind(kBanner, 0), 0u) << shown;
    }
}

TEST(Startup, FlagErrorsEndBeforeTheConsoleIsTouched) {
    FakeSystem system;
    EXPECT_EQ(runProgram({"D:\\qiv.exe", "-q"}, system), 2);
    EXPECT_EQ(system.out, "");
    EXPECT_EQ(system.err.rfind("flag provided but not defined: -q\nUsage of D:\\qiv.exe:\n", 0), 0u);
    EXPECT_TRUE(system.calls.empty());

    FakeSystem help;
    EXPECT_EQ(runProgram({"qiv", "--help"}, help), 0);
    EXPECT_EQ(help.out, "");
    EXPECT_EQ(help.err.rfind("Usage of qiv:\n", 0), 0u);
    EXPECT_TRUE(help.calls.empty());
}

TEST(Startup, AnUnknownLocationEndsAfterOneLine) {
    FakeSystem system;
    system.executable = Error("GetModuleFileNameW: something failed");
    EXPECT_EQ(runProgram({"qiv.exe"}, system), 0);
    EXPECT_EQ(system.out, "无法确定程序位置: GetModuleFileNameW: something failed\n");
    EXPECT_EQ(system.calls, std::vector<std::string>{"setupConsole"});
}

TEST(Startup, ADriveRootKeepsItsBackslash) {
    FakeSystem system;
    system.executable = std::string("C:\\qiv.exe");
    system.utility = "C:\\Windows\\System32\\pnputil.exe";
    EXPECT_EQ(runProgram({"qiv.exe", "-n"}, system), 0);
    EXPECT_TRUE(called(system, "pathExists C:\\drivers.zip"));
    EXPECT_NE(system.out.find("[dry-run] 程序目录: C:\\\n"), std::string::npos) << system.out;
    EXPECT_NE(system.out.find("C:\\Windows\\System32\\pnputil.exe /add-driver \"C:\\*.inf\""), std::string::npos)
        << system.out;
}

TEST(Startup, SetsUpTheConsoleBeforeTheBanner) {
    FakeSystem system;
    system.executable = std::string("E:\\Virtio Drivers\\qiv.exe");
    EXPECT_EQ(runProgram({}, system), 0);  // no words at all: as with no arguments
    ASSERT_FALSE(system.calls.empty());
    EXPECT_EQ(system.calls.front(), "setupConsole");
    EXPECT_EQ(system.out.rfind(kBanner, 0), 0u);
    EXPECT_TRUE(called(system, "pathExists E:\\Virtio Drivers\\drivers.zip"));
}

}  // namespace
}  // namespace qiv::test
