// The real exe under Wine in its two report modes: -n and -x.
#include <gtest/gtest.h>

#include <string>

#include "core/path_text.hpp"
#include "support/drives.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/programs.hpp"
#include "support/user_lines.hpp"
#include "support/volume_replays.hpp"
#include "support/zip_builder.hpp"
#include "win/base/system_error.hpp"

namespace qiv::test {
namespace {

using List = std::vector<std::string>;

// Since substr clamps to the text's size, output shorter than the expected prefix comes back whole
// and shows up as an ordinary mismatch instead of an exception.
std::string startOf(const std::string& text, std::size_t length) { return text.substr(0, length); }

// A disc with qiv.exe and, for the extracting runs, a temporary folder of
// its own so that what the program leaves can be seen.
class ReportModes : public ::testing::Test {
protected:
    // The temporary folder has to exist before a run: the program makes its own folder inside TMP
    // and reports an error when the parent is missing. A test may put another copy's path in exe
    // afterwards, since run() reads the field at each call.
    void SetUp() override {
        exe = placeQiv(disc.path());
        makeFolder(temp.path());
    }

    ProgramRun run(const List& flags) {
        List arguments{"qiv.exe"};
        arguments.insert(arguments.end(), flags.begin(), flags.end());
        ProgramRun result = runProgram(exe, arguments, {disc.path(), {{"TMP", temp.path()}, {"TEMP", temp.path()}}});
        expectAFullRun(result);
        return result;
    }

    // Standard output after the banner.
    std::string report(const List& flags) { return run(flags).out.substr(kBanner.size()); }

    // Extract only (runExtractOnly), checked as run() checks its runs: the
    // output after the banner and the folder the run made.
    std::pair<std::string, std::string> extractOnly(const List& flags = {"-x"}) {
        ExtractOnlyRun extracted = runExtractOnly(exe, disc.path(), temp.path(), flags);
        expectAFullRun(extracted.run);
        return {extracted.run.out.substr(kBanner.size()), extracted.folder};
    }

    static void expectAFullRun(const ProgramRun& result) {
        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(startOf(result.out, kBanner.size()), kBanner) << result.out;
    }

    // The folders the program made in its temporary folder.
    List madeFolders() { return listFolder(temp.path()); }

    // Input and output are kept apart: the program and its archive lie in disc, extraction goes to
    // temp. A listing of either one therefore shows at once whether something was written in the
    // wrong place.
    ScratchFolder disc;
    ScratchFolder temp;
    std::string exe;
};

// Five members but only two .inf files, hence the expected "5 files" and "2 packages" in the tests
// that use it. The .cat, .sys and .txt members are there to be extracted without being counted.
// The 70,000-byte member is read back in full by the extraction test.
std::string driversWithFivePackages() {
    return test::buildSimpleZip({{"a/x.inf", "[Version]\r\n"},
                                 {"a/x.sys", std::string(70000, 's')},
                                 {"b/y.inf", "[Version]\r\n"},
                                 {"b/y.cat", "cat"},
                                 {"readme.txt", "read me"}});
}

// The loose plain/ignored.inf would make the count 3 if both sources were added up, or 1 if the
// folder were preferred. The expected 2 shows that an archive beside the program replaces the
// plain folder altogether.
TEST_F(ReportModes, DryRunCountsTheArchiveWithoutExtracting) {
    writeFile(disc.at("drivers.zip"), driversWithFivePackages());
    writeFile(disc.at("plain/ignored.inf"), "x");
    EXPECT_EQ(report({"-n"}), "[dry-run] 程序目录: " + disc.path() +
                                  "\n"
                                  "[dry-run] 检测到 drivers.zip（2 个驱动包），将解压到临时目录后安装\n"
                                  "[dry-run] 将执行: " +
                                  kSystemUtility + " /add-driver <临时目录>\\*.inf /subdirs /install\n" +
                                  kDryRunClosing);
    // The report speaks of extracting to a temporary folder, yet a dry run must not create one.
    EXPECT_TRUE(madeFolders().empty());
}

// The text begins with the letters PK, so looking at the first two bytes alone would accept it. An
// unreadable archive is no error in a dry run: the count becomes -1, the rest of the report stays
// the same and run() still expects exit code 0.
TEST_F(ReportModes, DryRunOnAnArchiveThatCannotBeOpenedCountsMinusOne) {
    writeFile(disc.at("drivers.zip"), "PK but not really an archive");
    EXPECT_EQ(report({"-n"}), "[dry-run] 程序目录: " + disc.path() +
                                  "\n"
                                  "[dry-run] 检测到 drivers.zip（-1 个驱动包），将解压到临时目录后安装\n"
                                  "[dry-run] 将执行: " +
                                  kSystemUtility + " /add-driver <临时目录>\\*.inf /subdirs /install\n" +
                                  kDryRunClosing);
}

// The exe is placed again in a folder with a space in its name, while run() goes on passing
// disc.path(). The report has to name the folder that holds the exe, and the path in the printed
// command has to stand in quotes.
TEST_F(ReportModes, DryRunListsThePlainFolderInWalkOrder) {
    const std::string folder = disc.at("virtio disc");
    makeFolder(folder);
    exe = placeQiv(folder);
    writeFile(joinPath({folder, "b/y.inf"}), "x");
    writeFile(joinPath({folder, "a/x.inf"}), "x");
    writeFile(joinPath({folder, "a.inf"}), "x");
    writeFile(joinPath({folder, "Z/z.INF"}), "x");
    writeFile(joinPath({folder, "a/notes.txt"}), "x");
    writeFile(joinPath({folder, "x.inf.bak"}), "x");
    // Names are compared by byte value and one path component at a time. Z (0x5A) comes before a
    // (0x61), and the folder a comes before a.inf because it is a prefix of it. Comparing whole
    // paths would put a.inf ahead of a/x.inf, since '.' (0x2E) is below '/' (0x2F). The extension
    // matches in either case, so z.INF counts, while x.inf.bak and notes.txt do not, which leaves
    // 4.
    EXPECT_EQ(report({"-n"}), "[dry-run] 程序目录: " + folder +
                                  "\n"
                                  "[dry-run] 无 drivers.zip，使用明文目录（4 个驱动包）\n"
                                  "[dry-run] 将执行: " +
                                  kSystemUtility + " /add-driver \"" + folder +
                                  "\\*.inf\" /subdirs /install\n"
                                  "    Z/z.INF\n"
                                  "    a/x.inf\n"
                                  "    a.inf\n"
                                  "    b/y.inf\n" +
                                  kDryRunClosing);
}

// With nothing but qiv.exe in the folder the count is 0 and no package lines follow, but the
// command and the closing text are still printed.
TEST_F(ReportModes, DryRunWithoutPackages) {
    EXPECT_EQ(report({"-n"}), "[dry-run] 程序目录: " + disc.path() +
                                  "\n"
                                  "[dry-run] 无 drivers.zip，使用明文目录（0 个驱动包）\n"
                                  "[dry-run] 将执行: " +
                                  kSystemUtility + " /add-driver \"" + disc.path() + "\\*.inf\" /subdirs /install\n" +
                                  kDryRunClosing);
}

// The link's target lies in temp, outside the program's folder, and holds two packages. Following
// the link would give 1 + 2 = 3 packages, so the expected count of 1 is what proves that the walk
// stops at it.
TEST_F(ReportModes, DryRunDoesNotFollowALinkToAFolderOfPackages) {
    writeFile(disc.at("own/own.inf"), "x");
    writeFile(temp.at("elsewhere/a.inf"), "x");
    writeFile(temp.at("elsewhere/b.inf"), "x");
    const std::string link = disc.at("linked");
    if (!test::makeHostSymlink(link, test::hostPath(temp.at("elsewhere")))) GTEST_SKIP() << "no host symbolic link";
    const std::string out = report({"-n"});
    // Removed before the checks, so the link is gone whatever they find.
    test::removeHostEntry(link);
    EXPECT_NE(out.find("（1 个驱动包）"), std::string::npos) << out;
    EXPECT_NE(out.find("    own/own.inf\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("a.inf"), std::string::npos) << out;
}

TEST_F(ReportModes, ExtractOnlyListsThePackagesAndKeepsTheFolder) {
    writeFile(disc.at("drivers.zip"), driversWithFivePackages());
    for (const List& flags : {List{"-x"}, List{"-x", "-n"}}) {
        const auto [out, folder] = extractOnly(flags);
        ASSERT_NE(folder, "") << out;
        EXPECT_EQ(out, "[extract-only] 解压 5 个文件到 " + folder +
                           "\n"
                           "[extract-only] 驱动包 2 个:\n"
                           "    a/x.inf\n"
                           "    b/y.inf\n" +
                           kExtractClosing);
        EXPECT_EQ(readFile(joinPath({folder, "a/x.sys"})), std::string(70000, 's'));
        EXPECT_EQ(test::listTree(folder), (List{"a/", "a/x.inf", "a/x.sys", "b/", "b/y.cat", "b/y.inf", "readme.txt"}));
        removeTree(folder);
    }
}

TEST_F(ReportModes, ExtractOnlyOnAnEmptyArchiveKeepsAnEmptyFolder) {
    writeFile(disc.at("drivers.zip"), test::buildZip({}));
    const auto [out, folder] = extractOnly();
    ASSERT_NE(folder, "") << out;
    EXPECT_EQ(out, "[extract-only] 解压 0 个文件到 " + folder + "\n[extract-only] 驱动包 0 个:\n" + kExtractClosing);
    EXPECT_TRUE(listFolder(folder).empty());
}

TEST_F(ReportModes, ExtractOnlyWritesNothingOutsideItsFolder) {
    test::ZipPlan plan;
    for (const char* name : {"../evil.inf",
                             "a/../../evil.inf",
                             "..\\evil.inf",
                             "C:evil.inf",
                             "C:/evil.inf",
                             "/evil.inf",
                             "\\evil.inf",
                             "//server/share/x.inf",
                             "a//b.inf",
                             "a/.. /x.inf",
                             "CON",
                             "NUL.inf",
                             "x.inf.",
                             "x ",
                             "ok/ok.inf",
                             "aux.inf",
                             "x.inf ",
                             "drv/a:b.inf",
                             "drv/a:b",
                             "Com1.sys",
                             "lpt\xC2\xB9.inf",
                             "CONOUT$",
                             "con/x.inf",
                             "drv./x.inf",
                             "CONSOLE.inf",
                             "COM10/x.inf",
                             "xcon/x.inf",
                             "./dot.inf",
                             "drv/./x.inf"}) {
        test::ZipEntryPlan entry;
        entry.name = name;
        entry.data = name;
        plan.entries.push_back(entry);
    }
    writeFile(disc.at("drivers.zip"), test::buildZip(plan));
    const auto [out, folder] = extractOnly();
    ASSERT_NE(folder, "") << out;
    // Device names, streams and names ending in a dot or a space are
    // skipped like the names that climb out; their near misses are written.
    EXPECT_EQ(out, "[extract-only] 解压 6 个文件到 " + folder +
                       "\n"
                       "[extract-only] 驱动包 6 个:\n"
                       "    COM10/x.inf\n"
                       "    CONSOLE.inf\n"
                       "    dot.inf\n"
                       "    drv/x.inf\n"
                       "    ok/ok.inf\n"
                       "    xcon/x.inf\n" +
                       kExtractClosing);
    EXPECT_EQ(test::listTree(folder), (List{"COM10/", "COM10/x.inf", "CONSOLE.inf", "dot.inf", "drv/", "drv/x.inf",
                                            "ok/", "ok/ok.inf", "xcon/", "xcon/x.inf"}));
    EXPECT_EQ(listFolder(disc.path()), (List{"drivers.zip", "qiv.exe"}));
    EXPECT_EQ(test::listTree(temp.path()).size(), 11u);  // the folder itself and its ten entries
    removeTree(folder);
}

// Members whose names hold a character that no Win32 name holds are
// skipped like the other names Windows cannot handle, and the rest is
// extracted; the dry run counts every .inf member as before.
std::string driversWithNamesWindowsCannotMake() {
    return test::buildSimpleZip({{"docs/read?me.txt", "?"},
                                 {"a|b.inf", "|"},
                                 {"x<y>.inf", "<>"},
                                 {"say\"hi\".inf", "\""},
                                 {"star*/x.inf", "*"},
                                 {"tab\tname.inf", "tab"},
                                 {"drv/\x01.sys", "1"},
                                 {"drv/x\x1F.cat", "31"},
                                 {std::string("nul\0x.inf", 9), "0"},
                                 {"NetKVM/w10/netkvm.inf", "[Version]\r\n"},
                                 {"NetKVM/w10/netkvm.sys", "driver"},
                                 {"docs/readme.txt", "read me"},
                                 {"vioscsi/w10/vioscsi.inf", "[Version]\r\n"}});
}

TEST_F(ReportModes, NamesThatNoWin32NameHoldsAreSkippedAndTheRestIsExtracted) {
    writeFile(disc.at("drivers.zip"), driversWithNamesWindowsCannotMake());
    EXPECT_EQ(report({"-n"}), "[dry-run] 程序目录: " + disc.path() +
                                  "\n"
                                  "[dry-run] 检测到 drivers.zip（8 个驱动包），将解压到临时目录后安装\n"
                                  "[dry-run] 将执行: " +
                                  kSystemUtility + " /add-driver <临时目录>\\*.inf /subdirs /install\n" +
                                  kDryRunClosing);
    const auto [out, folder] = extractOnly();
    ASSERT_NE(folder, "") << out;
    EXPECT_EQ(out, "[extract-only] 解压 4 个文件到 " + folder +
                       "\n"
                       "[extract-only] 驱动包 2 个:\n"
                       "    NetKVM/w10/netkvm.inf\n"
                       "    vioscsi/w10/vioscsi.inf\n" +
                       kExtractClosing);
    EXPECT_EQ(test::listTree(folder),
              (List{"NetKVM/", "NetKVM/w10/", "NetKVM/w10/netkvm.inf", "NetKVM/w10/netkvm.sys", "docs/",
                    "docs/readme.txt", "vioscsi/", "vioscsi/w10/", "vioscsi/w10/vioscsi.inf"}));
    EXPECT_EQ(readFile(joinPath({folder, "docs/readme.txt"})), "read me");
    removeTree(folder);
}

TEST_F(ReportModes, ExtractOnlyWritesLongTargetsAndNamesThatAreNoUtf8) {
    std::string deep = "pkg";
    while (deep.size() < 300) deep += "/a-rather-long-folder-name";
    writeFile(disc.at("drivers.zip"), test::buildSimpleZip({{deep + "/deep.inf", "d"}, {"bad\xFF\xFE.inf", "b"}}));
    // FF and FE (before '.') are no GBK: U+F7FF and U+F7FE.
    const auto [out, folder] = extractOnly();
    ASSERT_NE(folder, "") << out;
    EXPECT_EQ(out, "[extract-only] 解压 2 个文件到 " + folder +
                       "\n"
                       "[extract-only] 驱动包 2 个:\n"
                       "    bad\xEF\x9F\xBF\xEF\x9F\xBE.inf\n"
                       "    " +
                       deep + "/deep.inf\n" + kExtractClosing);
    EXPECT_EQ(test::readFile(joinPath({folder, deep + "/deep.inf"})), "d");
    removeTree(folder);
}

// An archive from a Chinese archive tool: GBK names, no UTF-8 flag. Both
// packages are written under their Chinese names, side by side.
TEST_F(ReportModes, ExtractOnlyWritesGbkNamesUnderTheirChineseNames) {
    writeFile(disc.at("drivers.zip"), test::buildSimpleZip({{"\xCD\xF8\xBF\xA8/netkvm.inf", "network"},
                                                            {"\xB4\xC5\xC5\xCC/netkvm.inf", "disk"}}));
    const auto [out, folder] = extractOnly();
    ASSERT_NE(folder, "") << out;
    EXPECT_EQ(out, "[extract-only] 解压 2 个文件到 " + folder +
                       "\n"
                       "[extract-only] 驱动包 2 个:\n"
                       "    磁盘/netkvm.inf\n"
                       "    网卡/netkvm.inf\n" +
                       kExtractClosing);
    EXPECT_EQ(test::readFile(joinPath({folder, "网卡\\netkvm.inf"})), "network");
    EXPECT_EQ(test::readFile(joinPath({folder, "磁盘\\netkvm.inf"})), "disk");
    removeTree(folder);
}

// What the bytes alone cannot tell apart: a GBK name that is valid UTF-8
// too (系统, CF B5 CD B3) is written as UTF-8, its package together in the
// garbled folder; and one name packed once as flagged UTF-8 and once as
// GBK is one file, the later member's.
TEST_F(ReportModes, ExtractOnlyWritesWhatTheNamesBytesSay) {
    test::ZipPlan plan;
    plan.entries.push_back(test::entryPlan("网卡/netkvm.inf", "utf-8"));
    plan.entries.back().extraFlags = 0x800;
    plan.entries.push_back(test::entryPlan("\xCD\xF8\xBF\xA8/netkvm.inf", "gbk"));
    plan.entries.push_back(test::entryPlan("\xCF\xB5\xCD\xB3/balloon.inf", "balloon"));
    plan.entries.push_back(test::entryPlan("\xCF\xB5\xCD\xB3/balloon.sys", "driver"));
    writeFile(disc.at("drivers.zip"), test::buildZip(plan));
    const auto [out, folder] = extractOnly();
    ASSERT_NE(folder, "") << out;
    EXPECT_EQ(out, "[extract-only] 解压 4 个文件到 " + folder +
                       "\n"
                       "[extract-only] 驱动包 2 个:\n"
                       "    ϵͳ/balloon.inf\n"
                       "    网卡/netkvm.inf\n" +
                       kExtractClosing);
    EXPECT_EQ(test::readFile(joinPath({folder, "网卡\\netkvm.inf"})), "gbk");
    EXPECT_EQ(test::readFile(joinPath({folder, "ϵͳ\\balloon.sys"})), "driver");
    removeTree(folder);
}

TEST_F(ReportModes, ExtractOnlyFailureKeepsWhatWasWrittenAndPrintsOneLine) {
    test::ZipPlan plan;
    for (const char* name : {"one.inf", "two/two.inf", "three.inf", "four.inf"}) {
        test::ZipEntryPlan entry;
        entry.name = name;
        entry.data = name;
        plan.entries.push_back(entry);
    }
    plan.entries[2].method = 12;
    plan.entries[2].rawCompressedData = "not deflate";
    writeFile(disc.at("drivers.zip"), test::buildZip(plan));
    const auto [out, folder] = extractOnly();
    EXPECT_EQ(out, "解压失败: zip: unsupported compression algorithm\n");
    ASSERT_NE(folder, "");
    EXPECT_EQ(test::listTree(folder), (List{"one.inf", "two/", "two/two.inf"}));
}

// The archive has to be opened before the temporary folder is made; in the other order a failed
// open would leave an empty folder behind.
TEST_F(ReportModes, ExtractOnlyOnAnArchiveThatCannotBeOpenedLeavesNoFolder) {
    writeFile(disc.at("drivers.zip"), "no archive here");
    EXPECT_EQ(report({"-x"}), "解压失败: 打开 drivers.zip 失败: zip: not a valid zip file\n");
    EXPECT_TRUE(madeFolders().empty());

    // In the second half a folder takes the archive's name. It counts as present, so the run
    // reports an error instead of treating drivers.zip as absent.
    removeTree(disc.at("drivers.zip"));
    makeFolder(disc.at("drivers.zip"));
    const std::string out = report({"-x"});
    // The system's part of the message differs between systems.
    const std::string open = "解压失败: 打开 drivers.zip 失败: open " + disc.at("drivers.zip") + ": ";
    const std::string read = "解压失败: 打开 drivers.zip 失败: read " + disc.at("drivers.zip") + ": ";
    EXPECT_TRUE(startOf(out, open.size()) == open || startOf(out, read.size()) == read) << out;
    // The first line break must also be the last character, which makes the message exactly one
    // line. For empty output both sides would be the largest size_t and compare equal, but the
    // check above already rejects that.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    EXPECT_TRUE(madeFolders().empty());
}

// Starts the program directly because run() always passes the fixture's existing folder. The
// missing parent must not be created, and the text is compared only up to the prefix because the
// rest of the folder's name varies.
TEST_F(ReportModes, ExtractOnlyReportsATempFolderThatCannotBeMade) {
    writeFile(disc.at("drivers.zip"), driversWithFivePackages());
    const std::string missing = temp.at("missing");
    const ProgramRun result = runProgram(exe, {"qiv.exe", "-x"}, {disc.path(), {{"TMP", missing}, {"TEMP", missing}}});
    EXPECT_EQ(result.exitCode, 0u);
    const std::string expected = kBanner + "解压失败: 创建临时目录失败: mkdir " + missing + "\\qiv-virtio-";
    EXPECT_EQ(startOf(result.out, expected.size()), expected) << result.out;
    EXPECT_TRUE(madeFolders().empty());
}

// Extract only keeps the user's TEMP where the install run would not: on
// a network drive it extracts there, and on a letter that no drive has or
// naming a file it fails to make its folder there.
TEST_F(ReportModes, ExtractOnlyKeepsATempThatTheInstallRunWouldNot) {
    writeFile(disc.at("drivers.zip"), driversWithFivePackages());
    std::optional<ScratchFolder> remote;
    {
        EnvironmentOverride onTheDrive("TMP", std::string(kNetworkDrive) + "\\");
        remote.emplace();
    }
    const ExtractOnlyRun remoteRun = runExtractOnly(exe, disc.path(), remote->path());
    ASSERT_NE(remoteRun.folder, "") << remoteRun.run.out;
    const std::string expected = kBanner + "[extract-only] 解压 5 个文件到 " + remoteRun.folder + "\n";
    EXPECT_EQ(startOf(remoteRun.run.out, expected.size()), expected) << remoteRun.run.out;

    writeFile(temp.at("file"), "a file, not a folder");
    for (const std::string& unusable : {absentDrive() + "\\Temp", temp.at("file")}) {
        const ProgramRun result =
            runProgram(exe, {"qiv.exe", "-x"}, {disc.path(), {{"TMP", unusable}, {"TEMP", unusable}}});
        const std::string failed = kBanner + "解压失败: 创建临时目录失败: mkdir " + unusable + "\\qiv-virtio-";
        EXPECT_EQ(startOf(result.out, failed.size()), failed) << result.out;
        const std::string report = result.out.substr(kBanner.size());
        EXPECT_EQ(report.find('\n'), report.size() - 1) << result.out;
    }
    EXPECT_EQ(readFile(temp.at("file")), "a file, not a folder");
}

// A TEMP that is a link (a host symbolic link under Wine) is the user's
// setting: followed as the system follows it, the folder made behind it
// and shown as the system names it, through no link.
TEST_F(ReportModes, ExtractOnlyThroughATempThatIsALink) {
    writeFile(disc.at("drivers.zip"), driversWithFivePackages());
    makeFolder(temp.at("real"));
    if (!test::makeHostSymlink(temp.at("link"), "real")) GTEST_SKIP() << "no host symbolic links outside Wine";
    const auto [result, folder] = runExtractOnly(exe, disc.path(), temp.at("link"));
    ASSERT_NE(folder, "") << result.out;
    EXPECT_EQ(listFolder(temp.at("real")).size(), 1u);
    const std::string shown = temp.at("real") + folder.substr(temp.at("link").size());
    EXPECT_EQ(result.out, kBanner + "[extract-only] 解压 5 个文件到 " + shown +
                              "\n[extract-only] 驱动包 2 个:\n    a/x.inf\n    b/y.inf\n" + kExtractClosing);
    EXPECT_EQ(test::listTree(folder), (List{"a/", "a/x.inf", "a/x.sys", "b/", "b/y.cat", "b/y.inf", "readme.txt"}));
    removeTree(folder);
    EXPECT_TRUE(listFolder(temp.at("real")).empty());
    test::removeHostEntry(temp.at("link"));
}

// Members that alternate between two folders 60 levels deep are all
// written, each into its own folder.
TEST_F(ReportModes, ExtractOnlyWritesMembersAlternatingBetweenDeepFolders) {
    std::string left = "a";
    std::string right = "b";
    for (int level = 1; level < 60; ++level) {
        left += "/a" + std::to_string(level);
        right += "/b" + std::to_string(level);
    }
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < 20; ++i) {
        const std::string name = (i < 2 ? "pkg.inf" : "f" + std::to_string(i) + ".sys");
        members.push_back({(i % 2 == 0 ? left : right) + "/" + name, std::to_string(i)});
    }
    writeFile(disc.at("drivers.zip"), test::buildSimpleZip(members));
    const auto [out, folder] = extractOnly();
    ASSERT_NE(folder, "") << out;
    EXPECT_EQ(out, "[extract-only] 解压 20 个文件到 " + folder + "\n[extract-only] 驱动包 2 个:\n    " + left +
                       "/pkg.inf\n    " + right + "/pkg.inf\n" + kExtractClosing);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(readFile(joinPath({folder, members[i].first})), std::to_string(i));
    removeTree(folder);
}

// A member deeper than any system names again (under Wine: beyond the
// host's path limit) is refused with its error before any folder of it is
// made, so the removal can check and remove everything that was: 25 long
// pieces, and 32,000 levels of one character (a 64 KB name), which costs
// no more than a short name.
TEST_F(ReportModes, ExtractOnlyRefusesATreeTooDeepToBeCheckedAgain) {
    struct Case {
        std::string piece;
        int levels;
    };
    for (const Case& c : {Case{std::string(200, 'd'), 25}, Case{"a", 32000}}) {
        std::string deep = c.piece;
        for (int level = 1; level < c.levels; ++level) deep += "/" + c.piece;
        writeFile(disc.at("drivers.zip"),
                  test::buildSimpleZip({{"ok/ok.inf", "ok"}, {deep + "/deep.inf", "deep"}, {"late.inf", "late"}}));
        const auto [out, folder] = extractOnly();
        ASSERT_NE(folder, "") << out;
        // The first folder on the way whose name, from the volume's root,
        // passes the longest name that every system gives back.
        std::size_t nameLength = test::systemName(folder).size();
        std::string refused = folder;
        while (nameLength <= 1024) {
            refused += "\\" + c.piece;
            nameLength += 1 + c.piece.size();
        }
        EXPECT_EQ(out, "解压失败: mkdir " + refused + ": " + win::systemMessage(ERROR_FILENAME_EXCED_RANGE) + "\n");
        EXPECT_EQ(test::listTree(folder), (List{"ok/", "ok/ok.inf"})) << c.levels;
        removeTree(folder);
        EXPECT_TRUE(madeFolders().empty()) << ::testing::PrintToString(test::listTree(temp.path()));
    }
}

}  // namespace
}  // namespace qiv::test
