/*
 * Checks the exact text a dry run prints and, for some runs, the system calls it makes. Each test
 * builds start values, sets the fake system's answers, calls runDryRun once and compares the
 * recorded output. The archive tests answer with a member count, while the plain-folder tests
 * answer with a list of paths. The fake's answers must be set before the run, since it reads them
 * as the calls arrive.
 */
#include <gtest/gtest.h>

#include "modes/fake_system.hpp"
#include "modes/modes.hpp"
#include "support/user_lines.hpp"

namespace qiv::test {
namespace {

StartValues startAt(const std::string& folder, bool archivePresent) {
    StartValues start;
    start.executablePath = folder + "\\qiv.exe";
    start.programFolder = folder;
    // A drive root already ends in a backslash, so "C:\" gives C:\drivers.zip, while "D:\virtio"
    // needs the separator and gives D:\virtio\drivers.zip.
    start.archivePath = folder == "C:\\" ? "C:\\drivers.zip" : folder + "\\drivers.zip";
    start.archivePresent = archivePresent;
    start.utilityPath = "C:\\Windows\\System32\\pnputil.exe";
    return start;
}

struct ArchiveCase {
    // Signed and 64 bits wide: the cases include -1 and a count too large for 32 bits.
    std::int64_t count;
    const char* countText;
};

class DryRunArchiveTest : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(DryRunArchiveTest, CountsMembersAndPrintsThePlanWithAPlaceholder) {
    FakeSystem system;
    system.zipInfCount = GetParam().count;
    // A decoy: if the plain folder were searched despite the archive, findInfs would show up in
    // the recorded calls.
    system.infsByRoot["D:\\virtio"] = {"must\\not.inf"};
    runDryRun(startAt("D:\\virtio", true), system);
    // The std::string around the first literal is needed because a literal and a const char*
    // cannot be joined with +.
    EXPECT_EQ(system.out, std::string("[dry-run] 程序目录: D:\\virtio\n"
                                      "[dry-run] 检测到 drivers.zip（") +
                              GetParam().countText +
                              " 个驱动包），将解压到临时目录后安装\n"
                              "[dry-run] 将执行: C:\\Windows\\System32\\pnputil.exe /add-driver "
                              "<临时目录>\\*.inf /subdirs /install\n" +
                              kDryRunClosing);
    // Only the archive is looked at: no folder walk, nothing else.
    EXPECT_EQ(system.calls, (std::vector<std::string>{"countZipInfs D:\\virtio\\drivers.zip"}));
    EXPECT_TRUE(system.err.empty());
}

// Zero and -1 get the same plan as a normal count, with the number printed unchanged.
INSTANTIATE_TEST_SUITE_P(Counts, DryRunArchiveTest,
                         ::testing::Values(ArchiveCase{3, "3"}, ArchiveCase{0, "0"}, ArchiveCase{-1, "-1"},
                                           ArchiveCase{1234567890123, "1234567890123"}));

TEST(DryRun, ListsThePlainFolderWithTheQuotedPattern) {
    FakeSystem system;
    // Paths come back with backslashes and are listed with forward slashes, in the order given;
    // the 3 in the output is this list's length.
    system.infsByRoot["D:\\virtio disc"] = {"a\\x.inf", "b\\y.inf", "NetKVM\\w10\\amd64\\netkvm.inf"};
    StartValues start = startAt("D:\\virtio disc", false);
    // The space here shows that the utility path is printed without quotes, unlike the pattern.
    start.utilityPath = "C:\\Program Files\\pnputil.exe";
    runDryRun(start, system);
    EXPECT_EQ(system.out,
              std::string("[dry-run] 程序目录: D:\\virtio disc\n"
                          "[dry-run] 无 drivers.zip，使用明文目录（3 个驱动包）\n"
                          "[dry-run] 将执行: C:\\Program Files\\pnputil.exe /add-driver \"D:\\virtio disc\\*.inf\" "
                          "/subdirs /install\n"
                          "    a/x.inf\n"
                          "    b/y.inf\n"
                          "    NetKVM/w10/amd64/netkvm.inf\n") +
                  kDryRunClosing);
    // One search has to serve both the count and the listing, as a second findInfs would fail this
    // comparison.
    EXPECT_EQ(system.calls, (std::vector<std::string>{"findInfs D:\\virtio disc"}));
}

// With no entry in infsByRoot the fake returns an empty list, so the count is 0 and no paths
// follow the command. The root also checks that the pattern is C:\*.inf, with a single backslash.
TEST(DryRun, AnEmptyFolderStillPrintsThePlan) {
    FakeSystem system;
    runDryRun(startAt("C:\\", false), system);
    EXPECT_EQ(system.out, std::string("[dry-run] 程序目录: C:\\\n"
                                      "[dry-run] 无 drivers.zip，使用明文目录（0 个驱动包）\n"
                                      "[dry-run] 将执行: C:\\Windows\\System32\\pnputil.exe /add-driver "
                                      "\"C:\\*.inf\" /subdirs /install\n") +
                              kDryRunClosing);
}

TEST(DryRun, PrintsTheUtilityPathAsGiven) {
    // SystemRoot unset: the utility path is relative.
    FakeSystem system;
    StartValues start = startAt("\\\\server\\share\\disc", false);
    start.utilityPath = "System32\\pnputil.exe";
    // The fake looks roots up by exact text, so the key is taken from the start values themselves.
    system.infsByRoot[start.programFolder] = {"x.inf"};
    runDryRun(start, system);
    EXPECT_EQ(system.out, std::string("[dry-run] 程序目录: \\\\server\\share\\disc\n"
                                      "[dry-run] 无 drivers.zip，使用明文目录（1 个驱动包）\n"
                                      "[dry-run] 将执行: System32\\pnputil.exe /add-driver "
                                      "\"\\\\server\\share\\disc\\*.inf\" /subdirs /install\n"
                                      "    x.inf\n") +
                              kDryRunClosing);
}

}  // namespace
}  // namespace qiv::test
