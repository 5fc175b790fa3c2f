// The install run of the real exe under Wine, with the stand-in utility in
// the prefix's system directory (Wine has no pnputil.exe of its own). Wine
// runs every process elevated, so these runs go straight to the utility.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/path_text.hpp"
#include "support/drives.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/hex_text.hpp"
#include "support/programs.hpp"
#include "support/record.hpp"
#include "support/user_lines.hpp"
#include "support/zip_builder.hpp"
#include "win/base/handle.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

namespace qiv::test {
namespace {

// One run of the stand-in, as it recorded it.
struct UtilityRun {
    std::string image;
    std::string commandLine;
    std::vector<std::string> arguments;
    std::string folder;
    std::string input;
    std::vector<std::string> seen;
};

std::vector<UtilityRun> parseRecord(const std::string& record) {
    std::vector<UtilityRun> runs;
    for (const auto& [key, value] : recordLines(record)) {
        if (key == "run") {
            runs.emplace_back();
        } else if (runs.empty()) {
            continue;
        } else if (key == "image") {
            runs.back().image = value;
        } else if (key == "commandline") {
            runs.back().commandLine = value;
        } else if (key == "arg") {
            runs.back().arguments.push_back(value);
        } else if (key == "cwd") {
            runs.back().folder = value;
        } else if (key == "stdin") {
            runs.back().input = value;
        } else if (key == "seen") {
            runs.back().seen.push_back(value);
        }
    }
    return runs;
}

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

std::vector<std::string> extractionFolders(const std::string& temp) {
    std::vector<std::string> found;
    for (const std::string& name : listFolder(temp)) {
        if (name.rfind("qiv-virtio-", 0) == 0) found.push_back(name);
    }
    return found;
}

// A disc folder, a work folder for the stand-in's configuration and
// record, and the stand-in in the system directory for the test's time.
class InstallRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (exists(kSystemUtility)) {
            removeTree(kSystemUtility + ".qiv-test-saved");
            ASSERT_TRUE(
                MoveFileW(L"C:\\windows\\system32\\pnputil.exe", L"C:\\windows\\system32\\pnputil.exe.qiv-test-saved"));
            saved_ = true;
        }
        installStandin();
        configure(0, "");
    }
    void TearDown() override {
        removeTree(kSystemUtility);
        if (saved_) {
            MoveFileW(L"C:\\windows\\system32\\pnputil.exe.qiv-test-saved", L"C:\\windows\\system32\\pnputil.exe");
        }
    }

    void installStandin() { copyFile(testTool("pnputil_standin"), kSystemUtility); }

    // The stand-in's answer: `lines` of out/err directives, then the code.
    void configure(std::uint32_t exitCode, const std::string& lines) {
        writeFile(configPath(), "record " + recordPath() + "\n" + lines + "exit " + std::to_string(exitCode) + "\n");
    }

    std::string configPath() const { return work_.at("standin.cfg"); }
    std::string recordPath() const { return work_.at("record.txt"); }
    std::vector<UtilityRun> utilityRuns() const {
        return exists(recordPath()) ? parseRecord(readFile(recordPath()).value_or("")) : std::vector<UtilityRun>{};
    }

    // qiv.exe from `exe`, started in the work folder, so that the utility's
    // folder can be told from the disc.
    ProgramRun runQiv(const std::string& exe,
                      std::vector<std::pair<std::string, std::optional<std::string>>> extra = {},
                      const std::string& folder = "") {
        RunOptions options;
        options.workingFolder = folder.empty() ? work_.path() : folder;
        options.environment = {{"QIV_STANDIN_CONFIG", configPath()}};
        options.environment.insert(options.environment.end(), extra.begin(), extra.end());
        return runProgram(exe, {exe}, options);
    }

    void writePlainPackages() {
        writeFile(disc_.at("NetKVM/w10/amd64/netkvm.inf"), "[Version]\r\n");
        writeFile(disc_.at("NetKVM/w10/amd64/netkvm.sys"), "driver");
        writeFile(disc_.at("viostor/w10/amd64/viostor.inf"), "[Version]\r\n");
    }

    std::string systemTemp() const {
        wchar_t temp[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        std::string path = win::fromWide(std::wstring_view(temp, length));
        if (path.size() > 3 && path.back() == '\\') path.pop_back();
        return path;
    }

    ScratchFolder disc_;
    ScratchFolder work_;
    bool saved_ = false;
};

TEST_F(InstallRun, PlainFolderRunsTheUtilityOnceOverTheWholeTree) {
    writePlainPackages();
    const std::string exe = placeQiv(disc_.path());
    // "驱动程序包已添加" in code page 936, standard output and error mixed.
    const std::string gbk = "\xC7\xFD\xB6\xAF\xB3\xCC\xD0\xF2\xB0\xFC\xD2\xD1\xCC\xED\xBC\xD3";
    configure(0, "out " + hex("Microsoft PnP Utility\r\n") + "\n" + "err " + hex("warning: one\r\n") + "\n" + "out " +
                     hex(gbk) + "\n");

    const ProgramRun run = runQiv(exe);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, kBanner + "发现 2 个明文驱动包。\n" + kNotice +
                           "Microsoft PnP Utility\r\nwarning: one\r\n驱动程序包已添加\n" + verdictFor(0) + kKeyPrompt);

    const std::vector<UtilityRun> runs = utilityRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(lowerAscii(runs[0].image), lowerAscii(kSystemUtility));
    EXPECT_EQ(runs[0].arguments, utilityArguments(disc_.path() + "\\*.inf"));
    EXPECT_EQ(runs[0].folder, work_.path());
    EXPECT_EQ(runs[0].input, "nul");
    std::vector<std::string> seen = runs[0].seen;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"NetKVM/w10/amd64/netkvm.inf", "NetKVM/w10/amd64/netkvm.sys", "qiv.exe",
                                              "viostor/w10/amd64/viostor.inf"}));
}

// Wine answers the version that the prefix's registry gives for a
// program's file name: copies of qiv.exe under names of their own see
// older Windows releases, the rest of the prefix stays on Windows 10.
void setWineVersionFor(const std::string& exeName, const std::string& version) {
    const std::wstring key = L"Software\\Wine\\AppDefaults\\" + win::toWide(exeName);
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    const std::wstring value = win::toWide(version);
    const LONG set = RegSetValueExW(opened, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
    ASSERT_EQ(set, ERROR_SUCCESS);
}

TEST_F(InstallRun, WindowsOlderThan10Version1607GetsTheTwoLinesAndNothingElse) {
    writePlainPackages();
    writeFile(disc_.at("drivers.zip"), buildSimpleZip({{"viostor/viostor.inf", "[Version]\r\n"}}));
    const std::vector<std::string> before = extractionFolders(systemTemp());
    const struct {
        const char* version;
        std::uint32_t build;
    } releases[] = {{"win7", 7601}, {"win8", 9200}, {"win81", 9600}};
    for (const auto& release : releases) {
        const std::string name = std::string("qiv-on-") + release.version + ".exe";
        setWineVersionFor(name, release.version);
        const std::string exe = placeQiv(disc_.path(), name);
        const ProgramRun run = runQiv(exe);
        EXPECT_EQ(run.exitCode, 0u) << release.version;
        EXPECT_EQ(run.err, "") << release.version;
        EXPECT_EQ(run.out, kBanner + tooOldWindows(release.build) + kKeyPrompt) << release.version;
    }
    EXPECT_TRUE(utilityRuns().empty());
    EXPECT_EQ(extractionFolders(systemTemp()), before);

    // The prefix itself is Windows 10: the same disc installs.
    const ProgramRun run = runQiv(placeQiv(disc_.path()));
    EXPECT_NE(run.out.find(verdictFor(0)), std::string::npos) << run.out;
    EXPECT_EQ(utilityRuns().size(), 1u);
}

TEST_F(InstallRun, UtilityOutputInUtf8IsShownAsItIs) {
    // A utility that writes its report in the console's code page writes
    // UTF-8 once the console is switched to 65001.
    writePlainPackages();
    const std::string exe = placeQiv(disc_.path());
    configure(0, "out " + hex("Microsoft PnP 工具\r\n驱动程序包已添加\r\n") + "\n");

    const ProgramRun run = runQiv(exe);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, kBanner + "发现 2 个明文驱动包。\n" + kNotice + "Microsoft PnP 工具\r\n驱动程序包已添加\r\n\n" +
                           verdictFor(0) + kKeyPrompt);
}

TEST_F(InstallRun, EachExitCodeGivesItsVerdict) {
    writePlainPackages();
    const std::string exe = placeQiv(disc_.path());
    for (const std::uint32_t code : {0u, 259u, 3010u, 1u, 0x80000001u}) {
        configure(code, "out " + hex("done\n") + "\n");
        const ProgramRun run = runQiv(exe);
        EXPECT_EQ(run.exitCode, 0u) << code;
        EXPECT_EQ(run.out, kBanner + "发现 2 个明文驱动包。\n" + kNotice + "done\n\n" + verdictFor(code) + kKeyPrompt)
            << code;
    }
    EXPECT_NE(verdictFor(0x80000001u).find("退出码 2147483649，"), std::string::npos);
}

TEST_F(InstallRun, SilentUtilityLeavesAnEmptyLine) {
    writePlainPackages();
    const std::string exe = placeQiv(disc_.path());
    configure(259, "");
    const ProgramRun run = runQiv(exe);
    EXPECT_EQ(run.out, kBanner + "发现 2 个明文驱动包。\n" + kNotice + "\n" + verdictFor(259) + kKeyPrompt);
}

TEST_F(InstallRun, UtilityThatCannotStartIsReportedWithTheSystemsReason) {
    writePlainPackages();
    const std::string exe = placeQiv(disc_.path());
    writeFile(kSystemUtility, "MZ but not really a program\r\n");
    const ProgramRun run = runQiv(exe);
    EXPECT_EQ(run.exitCode, 0u);
    const std::string head =
        kBanner + "发现 2 个明文驱动包。\n" + kNotice + "\n" + "执行 pnputil 失败: fork/exec " + kSystemUtility + ": ";
    ASSERT_EQ(run.out.substr(0, head.size()), head) << run.out;
    // The system's own text for the reason differs between systems.
    const std::string rest = run.out.substr(head.size());
    ASSERT_GE(rest.size(), kKeyPrompt.size() + 2) << run.out;
    EXPECT_EQ(rest.substr(rest.size() - kKeyPrompt.size()), kKeyPrompt);
    EXPECT_EQ(rest.find("结果："), std::string::npos);
}

TEST_F(InstallRun, ProgramFolderWithASpaceIsOneArgument) {
    const std::string folder = disc_.at("Virtio Drivers");
    writeFile(folder + "\\Balloon\\balloon.inf", "[Version]\r\n");
    const std::string exe = placeQiv(folder);
    const ProgramRun run = runQiv(exe);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(run.out.find("发现 1 个明文驱动包。\n"), std::string::npos) << run.out;
    const std::vector<UtilityRun> runs = utilityRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].arguments, utilityArguments(folder + "\\*.inf"));
    EXPECT_EQ(runs[0].commandLine, kSystemUtility + " /add-driver \"" + folder + "\\*.inf\" /subdirs /install");
}

TEST_F(InstallRun, ArchiveIsExtractedInstalledFromAndRemoved) {
    // Plain packages beside the archive are not used.
    writePlainPackages();
    writeFile(disc_.at("drivers.zip"), test::buildSimpleZip({{"NetKVM/w10/netkvm.inf", "[Version]\r\n"},
                                                             {"NetKVM/w10/netkvm.sys", "driver"},
                                                             {"vioscsi/w10/vioscsi.inf", "[Version]\r\n"}}));
    const std::string exe = placeQiv(disc_.path());
    configure(3010, "out " + hex("ok\n") + "\n");
    const std::string temp = systemTemp();
    const std::vector<std::string> before = extractionFolders(temp);

    const ProgramRun run = runQiv(exe);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, kBanner + kAnnounce + "已解压 3 个文件（2 个驱动包）。\n" + kNotice + "ok\n\n" +
                           verdictFor(3010) + kCleaned + kKeyPrompt);

    const std::vector<UtilityRun> runs = utilityRuns();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].arguments.size(), 5u);
    const std::string pattern = runs[0].arguments[2];
    const std::string prefix = temp + "\\qiv-virtio-";
    ASSERT_EQ(pattern.substr(0, prefix.size()), prefix) << pattern;
    const std::string folder = pattern.substr(0, pattern.size() - std::string("\\*.inf").size());
    EXPECT_EQ(runs[0].arguments, utilityArguments(folder + "\\*.inf"));
    const std::string number = folder.substr(prefix.size());
    EXPECT_FALSE(number.empty());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
    // Present while the utility ran, gone afterwards.
    std::vector<std::string> seen = runs[0].seen;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen,
              (std::vector<std::string>{"NetKVM/w10/netkvm.inf", "NetKVM/w10/netkvm.sys", "vioscsi/w10/vioscsi.inf"}));
    EXPECT_FALSE(exists(folder));
    EXPECT_EQ(extractionFolders(temp), before);
}

// One stray name that no Win32 name can hold (legal on Linux and macOS)
// does not stop the install: such members are skipped, the rest is
// installed and the folder removed.
TEST_F(InstallRun, ArchiveWithNamesWindowsCannotMakeInstallsTheRest) {
    writeFile(disc_.at("drivers.zip"), test::buildSimpleZip({{"docs/read?me.txt", "?"},
                                                             {"NetKVM/w10/netkvm.inf", "[Version]\r\n"},
                                                             {"a|b.inf", "|"},
                                                             {"NetKVM/w10/net\tkvm.sys", "tab"},
                                                             {"NetKVM/w10/netkvm.sys", "driver"},
                                                             {"vioscsi/w10/vio<scsi>.inf", "<>"},
                                                             {"vioscsi/\x01/x.inf", "1"},
                                                             {std::string("vioscsi/w10/\0.cat", 17), "0"},
                                                             {"vioscsi/w10/vioscsi.inf", "[Version]\r\n"},
                                                             {"vioscsi/w10/\"*\".cat", "\"*"}}));
    const std::string exe = placeQiv(disc_.path());
    configure(0, "");
    const std::string temp = systemTemp();
    const std::vector<std::string> before = extractionFolders(temp);

    const ProgramRun run = runQiv(exe);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, kBanner + kAnnounce + "已解压 3 个文件（2 个驱动包）。\n" + kNotice + "\n" + verdictFor(0) +
                           kCleaned + kKeyPrompt);
    const std::vector<UtilityRun> runs = utilityRuns();
    ASSERT_EQ(runs.size(), 1u);
    std::vector<std::string> seen = runs[0].seen;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen,
              (std::vector<std::string>{"NetKVM/w10/netkvm.inf", "NetKVM/w10/netkvm.sys", "vioscsi/w10/vioscsi.inf"}));
    EXPECT_EQ(extractionFolders(temp), before);
}

// A TEMP that is a link (a host symbolic link under Wine) is the user's
// setting: the folder is made behind it, installed from and removed. The
// utility is given the folder as the system names it, through no link.
TEST_F(InstallRun, ArchiveThroughATempThatIsALinkIsInstalledFromAndRemoved) {
    ScratchFolder temp;
    makeFolder(temp.at("real"));
    if (!makeHostSymlink(temp.at("link"), "real")) GTEST_SKIP() << "no host symbolic links outside Wine";
    writeFile(disc_.at("drivers.zip"),
              test::buildSimpleZip({{"NetKVM/w10/netkvm.inf", "[Version]\r\n"}, {"NetKVM/w10/netkvm.sys", "driver"}}));
    const std::string exe = placeQiv(disc_.path());
    const ProgramRun run = runQiv(exe, {{"TMP", temp.at("link")}, {"TEMP", temp.at("link")}});
    EXPECT_EQ(run.out, kBanner + kAnnounce + "已解压 2 个文件（1 个驱动包）。\n" + kNotice + "\n" + verdictFor(0) +
                           kCleaned + kKeyPrompt);
    const std::vector<UtilityRun> runs = utilityRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].arguments.at(2).rfind(temp.at("real") + "\\qiv-virtio-", 0), 0u) << runs[0].arguments.at(2);
    EXPECT_EQ(runs[0].seen.size(), 2u);
    EXPECT_TRUE(listTree(temp.at("real")).empty()) << ::testing::PrintToString(listTree(temp.at("real")));
    removeHostEntry(temp.at("link"));
}

// A TEMP written with 8.3 aliases is the user's setting too: the system
// names what the program makes there by the long names, the utility is
// given them, and the folder made through it is installed from and
// removed.
TEST_F(InstallRun, ArchiveThroughATempWrittenAsAnAliasIsInstalledFromAndRemoved) {
    ScratchFolder temp;
    makeFolder(temp.at("a long temporary folder"));
    wchar_t alias[MAX_PATH + 1] = {};
    const DWORD length = GetShortPathNameW(win::toWide(temp.at("a long temporary folder")).c_str(), alias, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LE(length, static_cast<DWORD>(MAX_PATH));
    const std::string aliasTemp = win::fromWide(std::wstring_view(alias, length));
    ASSERT_EQ(aliasTemp.find("a long temporary folder"), std::string::npos) << aliasTemp;
    writeFile(disc_.at("drivers.zip"),
              test::buildSimpleZip({{"NetKVM/w10/netkvm.inf", "[Version]\r\n"}, {"NetKVM/w10/netkvm.sys", "driver"}}));
    const std::string exe = placeQiv(disc_.path());
    const ProgramRun run = runQiv(exe, {{"TMP", aliasTemp}, {"TEMP", aliasTemp}});
    EXPECT_EQ(run.out, kBanner + kAnnounce + "已解压 2 个文件（1 个驱动包）。\n" + kNotice + "\n" + verdictFor(0) +
                           kCleaned + kKeyPrompt);
    const std::vector<UtilityRun> runs = utilityRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].arguments.at(2).rfind(temp.at("a long temporary folder") + "\\qiv-virtio-", 0), 0u)
        << runs[0].arguments.at(2);
    EXPECT_EQ(runs[0].seen.size(), 2u);
    EXPECT_TRUE(listTree(temp.at("a long temporary folder")).empty())
        << ::testing::PrintToString(listTree(temp.at("a long temporary folder")));
}

// A TEMP on a network drive, on a letter that the elevated copy does not
// have, or naming a file: the administrators-only folder goes to the
// Windows folder's Temp instead, the run reads as always, and the folder
// is removed.
TEST_F(InstallRun, TempThatCannotKeepTheFolderSendsItToTheWindowsTemp) {
    ASSERT_EQ(GetDriveTypeW(L"R:\\"), static_cast<UINT>(DRIVE_REMOTE)) << "the test prefix has no network drive";
    std::optional<ScratchFolder> remote;
    {
        EnvironmentOverride onTheDrive("TMP", std::string(kNetworkDrive) + "\\");
        remote.emplace();
    }
    const std::string absent = absentDrive();
    ASSERT_FALSE(absent.empty());
    writeFile(disc_.at("drivers.zip"), test::buildSimpleZip({{"NetKVM/w10/netkvm.inf", "[Version]\r\n"}}));
    const std::string exe = placeQiv(disc_.path());
    const std::string windowsTemp = environmentValue("SystemRoot") + "\\Temp";
    const std::vector<std::string> before = extractionFolders(windowsTemp);
    ScratchFolder local;
    writeFile(local.at("temp.txt"), "a file, not a folder");

    for (const std::string& temp : {remote->path(), absent + "\\Temp", local.at("temp.txt")}) {
        SCOPED_TRACE(temp);
        removeTree(recordPath());
        const ProgramRun run = runQiv(exe, {{"TMP", temp}, {"TEMP", temp}});
        EXPECT_EQ(run.out, kBanner + kAnnounce + "已解压 1 个文件（1 个驱动包）。\n" + kNotice + "\n" + verdictFor(0) +
                               kCleaned + kKeyPrompt);
        const std::vector<UtilityRun> runs = utilityRuns();
        ASSERT_EQ(runs.size(), 1u);
        const std::string pattern = runs[0].arguments.at(2);
        const std::string prefix = windowsTemp + "\\qiv-virtio-";
        EXPECT_EQ(lowerAscii(pattern.substr(0, prefix.size())), lowerAscii(prefix)) << pattern;
        EXPECT_EQ(runs[0].seen, std::vector<std::string>{"NetKVM/w10/netkvm.inf"});
        EXPECT_FALSE(exists(directoryPart(pattern)));
        EXPECT_EQ(extractionFolders(windowsTemp), before);
    }
    EXPECT_TRUE(listTree(remote->path()).empty());
    EXPECT_EQ(listTree(local.path()), std::vector<std::string>{"temp.txt"});
    EXPECT_EQ(readFile(local.at("temp.txt")), "a file, not a folder");
}

TEST_F(InstallRun, ArchiveWithoutPackagesIsRemovedAndNothingInstalled) {
    writeFile(disc_.at("drivers.zip"), test::buildSimpleZip({{"readme.txt", "no drivers here"}}));
    const std::string exe = placeQiv(disc_.path());
    const std::string temp = systemTemp();
    const std::vector<std::string> before = extractionFolders(temp);
    const ProgramRun run = runQiv(exe);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, kBanner + kAnnounce + "已解压 1 个文件（0 个驱动包）。\n" + kEmptyArchive + kKeyPrompt);
    EXPECT_TRUE(utilityRuns().empty());
    EXPECT_EQ(extractionFolders(temp), before);
}

TEST_F(InstallRun, UnreadableArchiveIsReportedAndLeavesNoFolder) {
    writePlainPackages();
    writeFile(disc_.at("drivers.zip"), "this is not an archive");
    const std::string exe = placeQiv(disc_.path());
    const std::string temp = systemTemp();
    const std::vector<std::string> before = extractionFolders(temp);
    const ProgramRun run = runQiv(exe);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out,
              kBanner + kAnnounce + "解压驱动包失败: 打开 drivers.zip 失败: zip: not a valid zip file\n" + kKeyPrompt);
    EXPECT_TRUE(utilityRuns().empty());
    EXPECT_EQ(extractionFolders(temp), before);
}

TEST_F(InstallRun, ExtractionThatFailsHalfwayLeavesItsFolderInPlace) {
    // The second member's checksum is wrong: the first has been written by
    // then, and the folder is left for the user to look at.
    test::ZipEntryPlan good;
    good.name = "a/a.inf";
    good.data = "[Version]\r\n";
    test::ZipEntryPlan damaged;
    damaged.name = "b/b.sys";
    damaged.data = "driver bytes";
    damaged.centralCrc = 0xDEADBEEFu;
    test::ZipPlan plan;
    plan.entries = {good, damaged};
    writeFile(disc_.at("drivers.zip"), test::buildZip(plan));
    const std::string exe = placeQiv(disc_.path());
    const std::string temp = systemTemp();
    const std::vector<std::string> before = extractionFolders(temp);

    const ProgramRun run = runQiv(exe);
    EXPECT_EQ(run.exitCode, 0u);
    const std::string head = kBanner + kAnnounce + "解压驱动包失败: ";
    ASSERT_EQ(run.out.substr(0, head.size()), head) << run.out;
    ASSERT_GT(run.out.size(), head.size() + kKeyPrompt.size());
    EXPECT_EQ(run.out.substr(run.out.size() - kKeyPrompt.size() - 1), "\n" + kKeyPrompt) << run.out;
    EXPECT_EQ(run.out.find("已解压"), std::string::npos);
    EXPECT_TRUE(utilityRuns().empty());

    std::vector<std::string> left;
    for (const std::string& name : extractionFolders(temp)) {
        if (std::find(before.begin(), before.end(), name) == before.end()) left.push_back(name);
    }
    ASSERT_EQ(left.size(), 1u);
    const std::string folder = temp + "\\" + left[0];
    EXPECT_TRUE(exists(folder + "\\a\\a.inf"));
    removeTree(folder);
}

TEST_F(InstallRun, NothingToInstallEndsBeforeTheUtilityIsLookedFor) {
    writeFile(disc_.at("docs/readme.txt"), "no drivers");
    const std::string exe = placeQiv(disc_.path());
    removeTree(kSystemUtility);  // even without it, the first check speaks
    const ProgramRun run = runQiv(exe);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, kBanner + kNoInfs + kKeyPrompt);
}

TEST_F(InstallRun, MissingUtilityStopsEitherRoad) {
    writePlainPackages();
    const std::string exe = placeQiv(disc_.path());
    removeTree(kSystemUtility);
    ProgramRun run = runQiv(exe);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, kBanner + kNoUtility + kKeyPrompt);

    writeFile(disc_.at("drivers.zip"), test::buildSimpleZip({{"a/a.inf", "[Version]\r\n"}}));
    run = runQiv(exe);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, kBanner + kNoUtility + kKeyPrompt);
}

TEST_F(InstallRun, PlantedUtilitiesBesideTheSystemDirectoryNeverRun) {
    // A folder named by SystemRoot and the current folder both hold a
    // System32\pnputil.exe of their own; only the system's may run.
    writePlainPackages();
    const std::string exe = placeQiv(disc_.path());
    ScratchFolder planted;
    copyFile(testTool("pnputil_standin"), planted.at("root/System32/pnputil.exe"));
    copyFile(testTool("pnputil_standin"), planted.at("cwd/System32/pnputil.exe"));
    const std::vector<std::pair<std::string, std::optional<std::string>>> systemRoot = {
        {"SystemRoot", planted.at("root")}};

    ProgramRun run = runQiv(exe, systemRoot, planted.at("cwd"));
    EXPECT_EQ(run.exitCode, 0u);
    std::vector<UtilityRun> runs = utilityRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(lowerAscii(runs[0].image), lowerAscii(kSystemUtility));

    removeTree(kSystemUtility);
    removeTree(recordPath());
    run = runQiv(exe, systemRoot, planted.at("cwd"));
    EXPECT_EQ(run.out, kBanner + kNoUtility + kKeyPrompt);
    EXPECT_TRUE(utilityRuns().empty());

    run = runQiv(exe, {{"SystemRoot", std::nullopt}}, planted.at("cwd"));
    EXPECT_EQ(run.out, kBanner + kNoUtility + kKeyPrompt);
    EXPECT_TRUE(utilityRuns().empty());
}

TEST_F(InstallRun, ElevatedRunNeverAsksForRights) {
    writePlainPackages();
    const std::string exe = placeQiv(disc_.path());
    const ProgramRun run = runQiv(exe);
    EXPECT_EQ(run.out.find(kRequest), std::string::npos);
    EXPECT_EQ(utilityRuns().size(), 1u);
}

// Wine's per-program library overrides: an empty value disables the
// library for that program only. Removed again when the object goes.
class DisabledLibrary {
public:
    DisabledLibrary(const std::wstring& program, const std::wstring& library)
        : key_(L"Software\\Wine\\AppDefaults\\" + program) {
        const std::wstring overrides = key_ + L"\\DllOverrides";
        EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, overrides.c_str(), library.c_str(), REG_SZ, L"", sizeof(wchar_t)),
                  ERROR_SUCCESS);
    }
    ~DisabledLibrary() { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }
    DisabledLibrary(const DisabledLibrary&) = delete;
    DisabledLibrary& operator=(const DisabledLibrary&) = delete;

private:
    std::wstring key_;
};

// A system library that cannot be loaded stops the run at its first use:
// one line on standard error, status 2, no key prompt. The system's
// message is compared loosely.
TEST_F(InstallRun, LibraryThatCannotBeLoadedEndsTheRunWithStatus2) {
    writePlainPackages();

    const DisabledLibrary noAdvapi(L"qiv-no-advapi.exe", L"advapi32");
    const std::string tokenExe = placeQiv(disc_.path(), "qiv-no-advapi.exe");
    const ProgramRun tokenCheck = runQiv(tokenExe);
    EXPECT_EQ(tokenCheck.exitCode, 2u);
    EXPECT_EQ(tokenCheck.out, kBanner);
    EXPECT_EQ(tokenCheck.err.rfind("Failed to load advapi32.dll: ", 0), 0u) << tokenCheck.err;
    EXPECT_GT(tokenCheck.err.size(), std::string("Failed to load advapi32.dll: \n").size());
    EXPECT_EQ(tokenCheck.err.find('\n'), tokenCheck.err.size() - 1) << "one line: " << tokenCheck.err;
    EXPECT_TRUE(utilityRuns().empty());

    // shell32 is needed only on the way to the elevation prompt.
    const DisabledLibrary noShell(L"qiv-no-shell.exe", L"shell32");
    const std::string relaunchExe = placeQiv(disc_.path(), "qiv-no-shell.exe");
    const std::string launcher = testTool("limited_launcher");
    RunOptions options;
    options.workingFolder = work_.path();
    options.environment = {{"QIV_STANDIN_CONFIG", configPath()}};
    const ProgramRun relaunch = runProgram(launcher, {launcher, relaunchExe}, options);
    EXPECT_EQ(relaunch.exitCode, 2u) << relaunch.out << relaunch.err;
    EXPECT_EQ(relaunch.out, kBanner + kRequest);
    EXPECT_EQ(relaunch.err.rfind("Failed to load shell32.dll: ", 0), 0u) << relaunch.err;
    EXPECT_EQ(relaunch.err.find('\n'), relaunch.err.size() - 1) << "one line: " << relaunch.err;
    EXPECT_TRUE(utilityRuns().empty());
}

// The folder watcher has listed what was there before: a folder made from
// now on is new to it. Its start may take a while on a busy machine.
void waitUntilWatching(const std::string& report) {
    const std::string ready = report + ".ready";
    for (int i = 0; i < 6000 && !exists(ready); ++i) Sleep(10);
    EXPECT_TRUE(exists(ready)) << "the folder watcher did not start";
    removeTree(ready);
}

// A hostile program of the same user watches the temporary folder and goes
// for the extraction folder the moment it appears: it is held from its
// creation on (one call makes it and opens the hold), so there is no
// moment in which it could be renamed away and replaced by a folder of the
// user's, which the elevated utility would then install from.
TEST_F(InstallRun, TheExtractionFolderIsHeldFromItsCreation) {
    ScratchFolder temp;
    writeFile(disc_.at("drivers.zip"), test::buildSimpleZip({{"NetKVM/w10/netkvm.inf", "[Version]\r\n"}}));
    const std::string exe = placeQiv(disc_.path());
    const std::string report = work_.at("stolen.txt");
    ProgramRun run;
    {
        BackgroundTool watcher("folder_watcher", {temp.path(), "qiv-virtio-", report, "steal"});
        waitUntilWatching(report);
        run = runQiv(exe, {{"TMP", temp.path()}, {"TEMP", temp.path()}});
    }
    EXPECT_EQ(readFile(report), "rename 32 delete 32\n");
    EXPECT_EQ(run.out, kBanner + kAnnounce + "已解压 1 个文件（1 个驱动包）。\n" + kNotice + "\n" + verdictFor(0) +
                           kCleaned + kKeyPrompt);
    EXPECT_TRUE(listTree(temp.path()).empty()) << ::testing::PrintToString(listTree(temp.path()));
}

// Another program of the same user goes for the folder while the utility
// installs from it: renaming it away and opening it for deletion both meet
// a sharing violation, while the utility lists and reads it as before.
TEST_F(InstallRun, TheExtractionFolderIsHeldWhileTheUtilityRuns) {
    writeFile(disc_.at("drivers.zip"),
              test::buildSimpleZip({{"NetKVM/w10/netkvm.inf", "[Version]\r\n"}, {"NetKVM/w10/netkvm.sys", "driver"}}));
    const std::string exe = placeQiv(disc_.path());
    configure(0, "challenge\n");
    const ProgramRun run = runQiv(exe);
    EXPECT_EQ(run.out, kBanner + kAnnounce + "已解压 2 个文件（1 个驱动包）。\n" + kNotice + "\n" + verdictFor(0) +
                           kCleaned + kKeyPrompt);
    const std::string record = readFile(recordPath()).value_or("");
    EXPECT_EQ(recordValues(record, "challenge"),
              (std::vector<std::string>{"rename 32", "delete 32", "list 0", "read 0"}))
        << record;
    const std::vector<UtilityRun> runs = utilityRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].seen.size(), 2u);
    const std::string pattern = runs[0].arguments.at(2);
    EXPECT_FALSE(exists(directoryPart(pattern)));  // removed afterwards, as before
}

// The utility's run is the moment between extraction and removal: the
// stand-in swaps a folder of the tree for a link to a folder of the user's
// (a host symbolic link, Wine's only kind). The removal deletes nothing
// through it, and the clean-up line reads as always.
TEST_F(InstallRun, TheRemovalNeverPassesThroughALinkPutIntoTheFolder) {
    ScratchFolder outside;
    writeFile(outside.at("precious/keep.inf"), "keep me");
    writeFile(outside.at("precious/sub/keep.sys"), "keep me too");
    const std::string target = hostPath(outside.at("precious"));
    if (target.empty()) GTEST_SKIP() << "no host symbolic links outside Wine";
    writeFile(disc_.at("drivers.zip"),
              test::buildSimpleZip(
                  {{"pkg/a.inf", "[Version]\r\n"}, {"pkg/sub/a.sys", "driver"}, {"other/b.inf", "[Version]\r\n"}}));
    const std::string exe = placeQiv(disc_.path());
    configure(0, "swap pkg " + target + "\n");
    const ProgramRun run = runQiv(exe);
    EXPECT_EQ(run.out, kBanner + kAnnounce + "已解压 3 个文件（2 个驱动包）。\n" + kNotice + "\n" + verdictFor(0) +
                           kCleaned + kKeyPrompt);
    EXPECT_EQ(recordValues(readFile(recordPath()).value_or(""), "swap"), (std::vector<std::string>{"pkg ok"}));
    EXPECT_EQ(listTree(outside.path()),
              (std::vector<std::string>{"precious/", "precious/keep.inf", "precious/sub/", "precious/sub/keep.sys"}));
    EXPECT_EQ(readFile(outside.at("precious/keep.inf")), "keep me");

    const std::vector<UtilityRun> runs = utilityRuns();
    ASSERT_EQ(runs.size(), 1u);
    const std::string folder = directoryPart(runs[0].arguments.at(2));
    // Wine can remove a host link only through it: the link stays, the rest goes.
    EXPECT_EQ(listTree(folder), (std::vector<std::string>{"pkg"}));
    removeHostEntry(folder + "\\pkg");
    removeTree(folder);
}

// A first member large enough for the watcher to plant its link before the
// extraction reaches the member `name` (zeros: small in the archive, long
// to write).
std::string archiveWithALateMember(const std::string& name) {
    ZipEntryPlan big;
    big.name = "big.bin";
    big.data = std::string(256u << 20, '\0');
    ZipEntryPlan evil;
    evil.name = name;
    evil.data = "[Version]\r\n; not from the disc\r\n";
    ZipPlan plan;
    plan.entries = {big, evil};
    return buildZip(plan);
}

// The two runs that extract: the install run and extract only, with what
// a failed extraction prints before its error and after it.
struct ExtractingMode {
    std::vector<std::string> flags;
    std::string failedPrefix;
    std::string ending;
};

const std::vector<ExtractingMode>& extractingModes() {
    static const std::vector<ExtractingMode> modes = {{{}, kAnnounce + "解压驱动包失败: ", kKeyPrompt},
                                                      {{"-x"}, "解压失败: ", ""}};
    return modes;
}

// A run of qiv.exe in `mode` with its temporary folder at `temp`, while a
// hostile program of the same user watches `temp` and, as soon as the
// extraction folder appears, plants something there (`plant`: the
// folder_watcher action, the name in the new folder, the target). The
// planted path, or the watcher's report when it failed.
struct PlantedRun {
    ProgramRun run;
    std::string planted;
};

PlantedRun runWhilePlanting(const std::string& exe, const std::string& temp, const std::string& work,
                            const std::string& config, const ExtractingMode& mode,
                            const std::vector<std::string>& plant) {
    const std::string report = joinPath({work, "planted.txt"});
    removeTree(report);
    PlantedRun result;
    {
        std::vector<std::string> watching{temp, "qiv-virtio-", report};
        watching.insert(watching.end(), plant.begin(), plant.end());
        BackgroundTool watcher("folder_watcher", watching);
        waitUntilWatching(report);
        std::vector<std::string> arguments{exe};
        arguments.insert(arguments.end(), mode.flags.begin(), mode.flags.end());
        RunOptions options;
        options.workingFolder = work;
        options.environment = {{"TMP", temp}, {"TEMP", temp}, {"QIV_STANDIN_CONFIG", config}};
        result.run = runProgram(exe, arguments, options);
    }
    const std::string planted = readFile(report).value_or("");
    EXPECT_EQ(planted.rfind("planted ", 0), 0u) << planted;
    result.planted = planted.rfind("planted ", 0) == 0 ? planted.substr(8, planted.size() - 9) : planted;
    return result;
}

// A hostile program of the same user plants a link "a" in the new
// extraction folder to a folder of the user's. Extraction meets "a" as a
// link and stops there, in the install run and in extract only alike;
// nothing lands outside.
TEST_F(InstallRun, ExtractionStopsAtALinkPlantedInTheNewFolder) {
    ScratchFolder temp;
    ScratchFolder outside;
    const std::string target = hostPath(outside.path());
    if (target.empty()) GTEST_SKIP() << "no host symbolic links outside Wine";
    writeFile(disc_.at("drivers.zip"), archiveWithALateMember("a/evil.inf"));
    const std::string exe = placeQiv(disc_.path());
    for (const ExtractingMode& mode : extractingModes()) {
        const PlantedRun planted =
            runWhilePlanting(exe, temp.path(), work_.path(), configPath(), mode, {"plant", "a", target});
        const std::string& link = planted.planted;
        const std::string folder = directoryPart(link);
        EXPECT_EQ(planted.run.exitCode, 0u);
        EXPECT_EQ(planted.run.out, kBanner + mode.failedPrefix + "mkdir " + link + ": " +
                                       win::systemMessage(ERROR_CANT_RESOLVE_FILENAME) + "\n" + mode.ending);
        EXPECT_TRUE(listTree(outside.path()).empty()) << ::testing::PrintToString(listTree(outside.path()));
        EXPECT_TRUE(utilityRuns().empty());
        // What the extraction wrote before it met the link stays, as after
        // any failure inside the member loop.
        EXPECT_EQ(listTree(folder), (std::vector<std::string>{"a", "big.bin"}));
        removeHostEntry(link);
        removeTree(folder);
    }
}

// A program of the same user, not elevated, has set TEMP through a link (a
// host symbolic link under Wine; on Windows a junction, which needs no
// rights to retarget) and points it at a folder of its own the moment the
// extraction folder appears behind it, with a package of its own in a
// folder of the same name there. The utility is given the folder as the
// system names it from the held handle, through no link: it installs the
// archive's packages only, and the removal, which starts from the same
// path, leaves nothing of the folder behind.
TEST_F(InstallRun, ALinkAboveTheFolderRetargetedOnceItIsMadeRedirectsNothing) {
    ScratchFolder temp;
    ScratchFolder planted;
    makeFolder(temp.at("real"));
    if (!makeHostSymlink(temp.at("link"), "real")) GTEST_SKIP() << "no host symbolic links outside Wine";
    writeFile(disc_.at("drivers.zip"), archiveWithALateMember("pkg/a.inf"));
    const std::string exe = placeQiv(disc_.path());
    const std::string report = work_.at("retargeted.txt");
    ProgramRun run;
    {
        BackgroundTool watcher("folder_watcher",
                               {temp.at("real"), "qiv-virtio-", report, "retarget", temp.at("link"), planted.path()});
        waitUntilWatching(report);
        run = runQiv(exe, {{"TMP", temp.at("link")}, {"TEMP", temp.at("link")}});
    }
    EXPECT_EQ(readFile(report), "retargeted " + temp.at("link") + "\n");
    EXPECT_EQ(run.out, kBanner + kAnnounce + "已解压 2 个文件（1 个驱动包）。\n" + kNotice + "\n" + verdictFor(0) +
                           kCleaned + kKeyPrompt);
    const std::vector<UtilityRun> runs = utilityRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].arguments.at(2).rfind(temp.at("real") + "\\qiv-virtio-", 0), 0u) << runs[0].arguments.at(2);
    std::vector<std::string> seen = runs[0].seen;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"big.bin", "pkg/a.inf"}));
    EXPECT_TRUE(listTree(temp.at("real")).empty()) << ::testing::PrintToString(listTree(temp.at("real")));
    const std::vector<std::string> theirs = listTree(planted.path());
    ASSERT_EQ(theirs.size(), 2u) << ::testing::PrintToString(theirs);
    EXPECT_EQ(theirs[1].substr(theirs[1].find('/')), "/evil.inf");
    removeHostEntry(temp.at("link"));
}

// The same program renames the folder above the extraction folder away
// and puts a link to a folder of its own in its place (Windows refuses to
// rename a folder while one below it is held; Wine does not). The path
// that the folder goes by no longer names it, and the extraction's last
// check (or, if the program was quick, the one when the folder was made)
// finds that out: the install stops as after any failed extraction, and
// the utility never runs.
TEST_F(InstallRun, AFolderAboveRenamedAndReplacedByALinkStopsTheInstall) {
    ScratchFolder temp;
    ScratchFolder planted;
    makeFolder(temp.at("real"));
    if (test::hostPath(temp.path()).empty()) GTEST_SKIP() << "no host symbolic links outside Wine";
    writeFile(disc_.at("drivers.zip"), archiveWithALateMember("pkg/a.inf"));
    const std::string exe = placeQiv(disc_.path());
    const std::string report = work_.at("moved.txt");
    ProgramRun run;
    {
        BackgroundTool watcher("folder_watcher", {temp.at("real"), "qiv-virtio-", report, "moveabove", planted.path()});
        waitUntilWatching(report);
        run = runQiv(exe, {{"TMP", temp.at("real")}, {"TEMP", temp.at("real")}});
    }
    EXPECT_EQ(readFile(report), "moved " + temp.at("real") + "\n");
    const std::string failed = kBanner + kAnnounce + "解压驱动包失败: ";
    EXPECT_EQ(run.out.substr(0, failed.size()), failed) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), kKeyPrompt.size())), kKeyPrompt) << run.out;
    EXPECT_TRUE(utilityRuns().empty());
    const std::vector<std::string> theirs = listTree(planted.path());
    ASSERT_EQ(theirs.size(), 2u) << ::testing::PrintToString(theirs);
    EXPECT_EQ(theirs[1].substr(theirs[1].find('/')), "/evil.inf");
    removeHostEntry(temp.at("real"));
}

// The same program makes the name of a member not yet written a second
// name of a file of the user's outside the folder (a hard link; in the
// install run the administrators-only folder stops that on NTFS, but Wine
// keeps no access lists, and FAT none at all). The member meets a file
// with two names, which is not the program's: it ends the extraction with
// its open error, and the outside file keeps its content.
TEST_F(InstallRun, ExtractionDoesNotWriteThroughAHardLinkPlantedInTheNewFolder) {
    ScratchFolder temp;
    ScratchFolder outside;
    const std::string victim = outside.at("victim.inf");
    writeFile(disc_.at("drivers.zip"), archiveWithALateMember("evil.inf"));
    const std::string exe = placeQiv(disc_.path());
    for (const ExtractingMode& mode : extractingModes()) {
        writeFile(victim, "precious");
        const PlantedRun planted =
            runWhilePlanting(exe, temp.path(), work_.path(), configPath(), mode, {"hardlink", "evil.inf", victim});
        const std::string folder = directoryPart(planted.planted);
        EXPECT_EQ(planted.run.exitCode, 0u);
        EXPECT_EQ(planted.run.out, kBanner + mode.failedPrefix + "open " + planted.planted + ": " +
                                       win::systemMessage(ERROR_CANT_RESOLVE_FILENAME) + "\n" + mode.ending);
        EXPECT_EQ(readFile(victim), "precious");
        EXPECT_TRUE(utilityRuns().empty());
        EXPECT_EQ(listTree(folder), (std::vector<std::string>{"big.bin", "evil.inf"}));
        removeTree(folder);
        EXPECT_EQ(readFile(victim), "precious");
    }
}

}  // namespace
}  // namespace qiv::test
