#include <gtest/gtest.h>

#include "modes/fake_system.hpp"
#include "modes/modes.hpp"
#include "support/user_lines.hpp"

namespace qiv::test {
namespace {

const std::string kTemp = "C:\\users\\root\\Temp\\qiv-virtio-3141592653";

StartValues start() {
    StartValues values;
    values.executablePath = "D:\\disc\\qiv.exe";
    values.programFolder = "D:\\disc";
    values.archivePath = "D:\\disc\\drivers.zip";
    values.archivePresent = true;
    values.utilityPath = "C:\\windows\\system32\\pnputil.exe";
    return values;
}

TEST(ExtractOnly, ListsThePackagesAndKeepsTheFolder) {
    FakeSystem system;
    system.extractedFolder = kTemp;
    system.extraction.filesWritten = 5;
    system.infsByRoot[kTemp] = {"a\\x.inf", "b\\y.inf"};
    runExtractOnly(start(), system);
    EXPECT_EQ(system.out, "[extract-only] 解压 5 个文件到 " + kTemp +
                              "\n"
                              "[extract-only] 驱动包 2 个:\n"
                              "    a/x.inf\n"
                              "    b/y.inf\n"
                              "[extract-only] 临时目录保留供检查，可手动删除。\n");
    // Nothing is removed, nothing else is asked for; the folder is held
    // until the mode returns, and made with the system's default security,
    // for the user to look at and delete.
    EXPECT_EQ(system.calls, (std::vector<std::string>{"extractDriversZip D:\\disc\\drivers.zip", "findInfs " + kTemp,
                                                      "releaseHold"}));
    EXPECT_EQ(system.extractionSecurity, (std::vector<FolderSecurity>{FolderSecurity::SystemDefault}));
    EXPECT_TRUE(system.err.empty());
}

TEST(ExtractOnly, AnArchiveWithoutPackages) {
    FakeSystem system;
    system.extractedFolder = kTemp;
    system.extraction.filesWritten = 0;
    runExtractOnly(start(), system);
    EXPECT_EQ(system.out, "[extract-only] 解压 0 个文件到 " + kTemp +
                              "\n"
                              "[extract-only] 驱动包 0 个:\n"
                              "[extract-only] 临时目录保留供检查，可手动删除。\n");
}

TEST(ExtractOnly, AFailurePrintsOneLineAndRemovesNothing) {
    for (const std::string& folder : {std::string(), kTemp}) {
        FakeSystem system;
        system.extractedFolder = folder;
        system.extraction.filesWritten = 2;
        system.extraction.error = Error::wrap("打开 drivers.zip 失败", Error("zip: not a valid zip file"));
        system.infsByRoot[kTemp] = {"a.inf"};
        runExtractOnly(start(), system);
        EXPECT_EQ(system.out, "解压失败: 打开 drivers.zip 失败: zip: not a valid zip file\n");
        std::vector<std::string> expected{"extractDriversZip D:\\disc\\drivers.zip"};
        if (!folder.empty()) expected.push_back("releaseHold");
        EXPECT_EQ(system.calls, expected);
    }
}

// A Ctrl+C during the extraction leaves no folder and ends the program
// with the status of an interrupted run; once extracted, the folder is
// whole, and a Ctrl+C while it is listed ends the run and leaves it.
TEST(ExtractOnly, CtrlCDuringTheExtractionLeavesNoFolder) {
    FakeSystem system;
    system.executable = std::string("D:\\disc\\qiv.exe");
    system.existingPaths = {"D:\\disc\\drivers.zip"};
    system.extractedFolder = kTemp;
    system.ctrlCDuring = "extractDriversZip";
    EXPECT_EQ(runProgram({"qiv.exe", "-x"}, system), kInterruptedExitStatus);
    EXPECT_EQ(system.out, kBanner);
    EXPECT_EQ(system.calls.back(), "removeTree " + kTemp);
    EXPECT_EQ(countCalls(system, "findInfs"), 0);

    FakeSystem listing;
    listing.extractedFolder = kTemp;
    runExtractOnly(start(), listing);
    EXPECT_EQ(listing.interruptsAt["extractDriversZip D:\\disc\\drivers.zip"], Interrupts::StopTheWork);
    EXPECT_EQ(listing.interruptsAt["findInfs " + kTemp], Interrupts::EndTheRun);
    EXPECT_EQ(countCalls(listing, "removeTree"), 0);
}

}  // namespace
}  // namespace qiv::test
