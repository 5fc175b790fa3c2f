// The install run against the stand-in system: every ending, the exact
// bytes printed, the calls made and their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "modes/fake_system.hpp"
#include "modes/modes.hpp"
#include "support/user_lines.hpp"

namespace qiv::test {
namespace {

// What the stand-in system prints for the key prompt.
const std::string kPause = "<pause>";

const std::string kExe = "C:\\disc\\qiv.exe";
const std::string kDisc = "C:\\disc";
const std::string kArchive = "C:\\disc\\drivers.zip";
const std::string kTemp = "C:\\temp\\qiv-virtio-42";

StartValues start(bool archivePresent, const std::string& programFolder = kDisc) {
    StartValues values;
    values.executablePath = kExe;
    values.programFolder = programFolder;
    values.archivePath = kArchive;
    values.archivePresent = archivePresent;
    values.utilityPath = kSystemUtility;
    return values;
}

// Elevated, utility present, two plain packages and an archive that
// extracts three files holding one package.
FakeSystem readySystem() {
    FakeSystem system;
    system.existingPaths = {kSystemUtility};
    system.infsByRoot[kDisc] = {"a\\a.inf", "b\\b.inf"};
    system.infsByRoot[kTemp] = {"x\\x.inf"};
    system.extractedFolder = kTemp;
    system.extraction.filesWritten = 3;
    system.childRun.exitCode = 0;
    return system;
}

ChildRun ended(std::uint32_t code, std::string output = "") {
    ChildRun run;
    run.exitCode = code;
    run.output = std::move(output);
    return run;
}

TEST(InstallRun, EndsBeforeAskingAnythingWhenThePlainFolderHasNoPackages) {
    FakeSystem system = readySystem();
    system.infsByRoot[kDisc] = {};
    runInstall(start(false), system);
    EXPECT_EQ(system.out, kNoInfs + kPause);
    EXPECT_EQ(system.calls, (std::vector<std::string>{"findInfs " + kDisc, "pause"}));
}

TEST(InstallRun, MissingUtilityEndsTheRunWhereverThePackagesComeFrom) {
    for (const bool archivePresent : {false, true}) {
        FakeSystem system = readySystem();
        system.existingPaths = {};
        runInstall(start(archivePresent), system);
        EXPECT_EQ(system.out, kNoUtility + kPause) << archivePresent;
        std::vector<std::string> expected;
        // With the archive there, the plain folder is not searched.
        if (!archivePresent) expected.push_back("findInfs " + kDisc);
        expected.push_back("pathExists " + kSystemUtility);
        expected.push_back("pause");
        EXPECT_EQ(system.calls, expected) << archivePresent;
    }
}

TEST(InstallRun, WindowsBeforeTheUtilitysBatchInstallEndsBeforeTheRights) {
    // Windows 7 SP1, 8.1, 10 1507, 1511 and the last build before 1607.
    for (const std::uint32_t build : {7601u, 9600u, 10240u, 10586u, 14392u, 0u}) {
        for (const bool admin : {false, true}) {
            for (const bool archivePresent : {false, true}) {
                FakeSystem system = readySystem();
                system.build = build;
                system.admin = admin;
                runInstall(start(archivePresent), system);
                EXPECT_EQ(system.out, tooOldWindows(build) + kPause) << build << admin << archivePresent;
                EXPECT_EQ(countCalls(system, "isAdmin"), 0);
                EXPECT_EQ(countCalls(system, "relaunchElevated"), 0);
                EXPECT_EQ(countCalls(system, "extractDriversZip"), 0);
                EXPECT_EQ(countCalls(system, "runCaptured"), 0);
                EXPECT_EQ(countCalls(system, "pause"), 1);
            }
        }
    }
    // The checks before it still come first.
    FakeSystem noUtility = readySystem();
    noUtility.build = 7601;
    noUtility.existingPaths = {};
    runInstall(start(true), noUtility);
    EXPECT_EQ(noUtility.out, kNoUtility + kPause);
    FakeSystem noPackages = readySystem();
    noPackages.build = 7601;
    noPackages.infsByRoot[kDisc] = {};
    runInstall(start(false), noPackages);
    EXPECT_EQ(noPackages.out, kNoInfs + kPause);
}

TEST(InstallRun, Windows10Version1607AndLaterInstall) {
    for (const std::uint32_t build : {14393u, 17763u, 19045u, 22631u, 26100u}) {
        FakeSystem system = readySystem();
        system.build = build;
        runInstall(start(true), system);
        EXPECT_EQ(countCalls(system, "runCaptured"), 1) << build;
    }
}

TEST(InstallRun, NotElevatedFirstCopyRelaunchesAndEndsAtOnce) {
    for (const bool archivePresent : {false, true}) {
        FakeSystem system = readySystem();
        system.admin = false;
        system.relaunchStarts = true;
        runInstall(start(archivePresent), system);
        EXPECT_EQ(system.out, kRequest) << archivePresent;
        EXPECT_EQ(system.calls.back(), "relaunchElevated " + kExe);
        EXPECT_EQ(countCalls(system, "pause"), 0);
        EXPECT_EQ(countCalls(system, "extractDriversZip"), 0);
        EXPECT_EQ(countCalls(system, "runCaptured"), 0);
    }
}

TEST(InstallRun, RefusedPromptGivesTheRefusalLineAndTheKeyPrompt) {
    FakeSystem system = readySystem();
    system.admin = false;
    system.relaunchStarts = false;
    runInstall(start(true), system);
    EXPECT_EQ(system.out, kRequest + kRefused + kPause);
    EXPECT_EQ(system.calls, (std::vector<std::string>{"pathExists " + kSystemUtility, "isAdmin",
                                                      "relaunchElevated " + kExe, "pause"}));
}

TEST(InstallRun, RelaunchedCopyStillNotElevatedDoesNotAskAgain) {
    // Otherwise every copy would start the next one.
    FakeSystem system = readySystem();
    system.admin = false;
    system.relaunchedCopy = true;
    runInstall(start(true), system);
    EXPECT_EQ(system.out, kRefused + kPause);
    EXPECT_EQ(countCalls(system, "relaunchElevated"), 0);
    EXPECT_EQ(countCalls(system, "extractDriversZip"), 0);
}

TEST(InstallRun, ElevatedRelaunchedCopyInstalls) {
    FakeSystem system = readySystem();
    system.relaunchedCopy = true;
    runInstall(start(false), system);
    EXPECT_EQ(countCalls(system, "runCaptured"), 1);
    EXPECT_EQ(countCalls(system, "relaunchElevated"), 0);
}

TEST(InstallRun, ExtractionFailureLeavesWhatExtractionLeft) {
    FakeSystem system = readySystem();
    system.extraction.error = Error::wrap("打开 drivers.zip 失败", Error("zip: not a valid zip file"));
    // A later extraction step failed: the folder exists and stays.
    system.extractedFolder = kTemp;
    runInstall(start(true), system);
    EXPECT_EQ(system.out, kAnnounce + "解压驱动包失败: 打开 drivers.zip 失败: zip: not a valid zip file\n" + kPause);
    // The folder is let go of before the key prompt, and not removed.
    EXPECT_EQ(system.calls, (std::vector<std::string>{"pathExists " + kSystemUtility, "isAdmin",
                                                      "extractDriversZip " + kArchive, "releaseHold", "pause"}));
}

TEST(InstallRun, ArchiveWithoutPackagesIsRemovedWithoutTheCleanUpLine) {
    FakeSystem system = readySystem();
    system.infsByRoot[kTemp] = {};
    system.extraction.filesWritten = 7;
    runInstall(start(true), system);
    EXPECT_EQ(system.out, kAnnounce + "已解压 7 个文件（0 个驱动包）。\n" + kEmptyArchive + kPause);
    EXPECT_EQ(system.calls,
              (std::vector<std::string>{"pathExists " + kSystemUtility, "isAdmin", "extractDriversZip " + kArchive,
                                        "findInfs " + kTemp, "releaseHold", "removeTree " + kTemp, "pause"}));
}

TEST(InstallRun, ArchiveInstallGivesOneVerdictPerExitCodeThenCleansUp) {
    struct Case {
        std::uint32_t code;
        std::string verdict;
    };
    const Case cases[] = {
        {0, "结果：安装完成。若设备管理器中仍有未识别设备，请重启一次。\n"},
        {259, "结果：驱动已提交到系统驱动仓库；未发现需要新装的设备（可能此前已装好）。\n"},
        {3010, "结果：安装完成，需要重启计算机后生效。\n"},
        {1, "结果：pnputil 退出码 1，请检查上方输出确认是否成功。\n"},
        {0x80000001u, "结果：pnputil 退出码 2147483649，请检查上方输出确认是否成功。\n"},
        {0xFFFFFFFFu, "结果：pnputil 退出码 4294967295，请检查上方输出确认是否成功。\n"},
        {258, "结果：pnputil 退出码 258，请检查上方输出确认是否成功。\n"},
        {3011, "结果：pnputil 退出码 3011，请检查上方输出确认是否成功。\n"},
    };
    for (const Case& c : cases) {
        FakeSystem system = readySystem();
        system.infsByRoot[kTemp] = {"x\\x.inf", "y\\y.inf"};
        system.childRun = ended(c.code, "pnputil says hello");
        runInstall(start(true), system);
        EXPECT_EQ(system.out, kAnnounce + "已解压 3 个文件（2 个驱动包）。\n" + kNotice + "pnputil says hello\n" +
                                  c.verdict + kCleaned + kPause)
            << c.code;
        EXPECT_EQ(system.calls,
                  (std::vector<std::string>{"pathExists " + kSystemUtility, "isAdmin", "extractDriversZip " + kArchive,
                                            "findInfs " + kTemp, "runCaptured " + kSystemUtility, "releaseHold",
                                            "removeTree " + kTemp, "pause"}))
            << c.code;
        EXPECT_EQ(system.ranProgram, kSystemUtility);
        EXPECT_EQ(system.ranArguments, utilityArguments(kTemp + "\\*.inf"));
    }
}

TEST(InstallRun, PlainFolderInstallNeitherRemovesNorPrintsTheCleanUpLine) {
    FakeSystem system = readySystem();
    system.childRun = ended(3010, "");
    runInstall(start(false), system);
    EXPECT_EQ(system.out, "发现 2 个明文驱动包。\n" + kNotice + "\n" + verdictFor(3010) + kPause);
    EXPECT_EQ(system.calls, (std::vector<std::string>{"findInfs " + kDisc, "pathExists " + kSystemUtility, "isAdmin",
                                                      "findInfs " + kDisc, "runCaptured " + kSystemUtility, "pause"}));
    EXPECT_EQ(system.ranArguments, utilityArguments(kDisc + "\\*.inf"));
}

TEST(InstallRun, ArchiveTakesPrecedenceOverPlainPackages) {
    FakeSystem system = readySystem();
    runInstall(start(true), system);
    EXPECT_EQ(countCalls(system, "findInfs " + kDisc), 0);
    EXPECT_EQ(system.ranArguments, utilityArguments(kTemp + "\\*.inf"));
}

TEST(InstallRun, PatternHasExactlyOneBackslashBeforeTheWildcard) {
    struct Case {
        std::string folder;
        std::string pattern;
    };
    const Case cases[] = {
        {"E:\\", "E:\\*.inf"},
        {"E:\\Virtio Drivers", "E:\\Virtio Drivers\\*.inf"},
        {"E:\\disc\\", "E:\\disc\\*.inf"},
        {"\\\\server\\share\\disc", "\\\\server\\share\\disc\\*.inf"},
    };
    for (const Case& c : cases) {
        FakeSystem system = readySystem();
        system.infsByRoot[c.folder] = {"a.inf"};
        runInstall(start(false, c.folder), system);
        EXPECT_EQ(system.ranArguments, utilityArguments(c.pattern)) << c.folder;

        FakeSystem fromArchive = readySystem();
        fromArchive.extractedFolder = c.folder;
        fromArchive.infsByRoot[c.folder] = {"a.inf"};
        runInstall(start(true), fromArchive);
        EXPECT_EQ(fromArchive.ranArguments, utilityArguments(c.pattern)) << c.folder;
    }
}

TEST(InstallRun, CapturedOutputIsShownDecodedFromGbk) {
    FakeSystem system = readySystem();
    // "驱动程序包已添加" in code page 936.
    system.childRun = ended(0, "\xC7\xFD\xB6\xAF\xB3\xCC\xD0\xF2\xB0\xFC\xD2\xD1\xCC\xED\xBC\xD3");
    runInstall(start(false), system);
    EXPECT_NE(system.out.find(kNotice + "驱动程序包已添加\n" + verdictFor(0)), std::string::npos) << system.out;
}

TEST(InstallRun, RunFailureRemovesTheTemporaryFolderWithoutVerdictOrCleanUpLine) {
    ChildRun notStarted;
    notStarted.error = Error("fork/exec " + kSystemUtility + ": The system cannot find the file specified.");
    ChildRun readFailedAfterSuccess = ended(0, "partial");
    readFailedAfterSuccess.error = Error("read output of " + kSystemUtility + ": broken");
    struct Case {
        ChildRun run;
        std::string outputLine;
    };
    const Case cases[] = {{notStarted, "\n"}, {readFailedAfterSuccess, "partial\n"}};
    for (const Case& c : cases) {
        for (const bool archivePresent : {true, false}) {
            FakeSystem system = readySystem();
            system.childRun = c.run;
            runInstall(start(archivePresent), system);
            const std::string head = archivePresent ? kAnnounce + "已解压 3 个文件（1 个驱动包）。\n"
                                                    : std::string("发现 2 个明文驱动包。\n");
            EXPECT_EQ(system.out,
                      head + kNotice + c.outputLine + "执行 pnputil 失败: " + c.run.error->message() + "\n" + kPause);
            EXPECT_EQ(countCalls(system, "removeTree"), archivePresent ? 1 : 0);
            if (archivePresent) {
                ASSERT_GE(system.calls.size(), 3u);
                EXPECT_EQ(system.calls[system.calls.size() - 3], "releaseHold");
                EXPECT_EQ(system.calls[system.calls.size() - 2], "removeTree " + kTemp);
            }
            EXPECT_EQ(system.calls.back(), "pause");
        }
    }
}

TEST(InstallRun, NonZeroExitCodeCountsEvenWhenReadingAlsoFailed) {
    FakeSystem system = readySystem();
    system.childRun = ended(2, "out");
    system.childRun.error = Error("read output of " + kSystemUtility + ": broken");
    runInstall(start(true), system);
    EXPECT_NE(system.out.find("out\n" + verdictFor(2) + kCleaned + kPause), std::string::npos) << system.out;
}

TEST(InstallRun, RunReportWithoutAProcessStatusReadsAsMinusOne) {
    FakeSystem system = readySystem();
    system.childRun = ChildRun{};  // neither an exit code nor an error
    runInstall(start(true), system);
    // Built by appending: GCC 12 warns of overlapping copies, wrongly, for
    // a text put before this verdict.
    std::string ending = "\n";
    ending += verdictFor(-1) + kCleaned + kPause;
    EXPECT_NE(system.out.find(ending), std::string::npos) << system.out;
    EXPECT_NE(verdictFor(-1).find("退出码 -1，"), std::string::npos);
}

TEST(InstallRun, EveryEndingButTheRelaunchWaitsForAKeyOnce) {
    for (const bool archivePresent : {false, true}) {
        for (const bool admin : {false, true}) {
            for (const bool relaunchStarts : {false, true}) {
                FakeSystem system = readySystem();
                system.admin = admin;
                system.relaunchStarts = relaunchStarts;
                runInstall(start(archivePresent), system);
                const bool relaunched = !admin && relaunchStarts;
                EXPECT_EQ(countCalls(system, "pause"), relaunched ? 0 : 1);
                EXPECT_EQ(countCalls(system, "removeTree"), archivePresent && admin ? 1 : 0);
                EXPECT_EQ(countCalls(system, "releaseHold"), countCalls(system, "extractDriversZip"));
            }
        }
    }
}

// The utility installs whatever the folder holds with the rights the user
// granted: the install run always asks for the administrators-only folder.
TEST(InstallRun, ExtractsIntoAFolderOnlyAdministratorsCanChange) {
    FakeSystem system = readySystem();
    runInstall(start(true), system);
    EXPECT_EQ(system.extractionSecurity, (std::vector<FolderSecurity>{FolderSecurity::AdministratorsOnly}));
}

// The folder stays held while the utility runs and is let go of only
// right before its removal, on each of the three ways to one.
TEST(InstallRun, HoldsTheFolderUntilRightBeforeEachRemoval) {
    ChildRun notStarted;
    notStarted.error = Error("fork/exec " + kSystemUtility + ": The system cannot find the file specified.");
    struct Case {
        const char* what;
        std::vector<std::string> infs;
        ChildRun run;
    };
    const Case cases[] = {{"no packages", {}, ended(0, "")},
                          {"utility not started", {"x.inf"}, notStarted},
                          {"verdict", {"x.inf"}, ended(0, "")}};
    for (const Case& c : cases) {
        FakeSystem system = readySystem();
        system.infsByRoot[kTemp] = c.infs;
        system.childRun = c.run;
        runInstall(start(true), system);
        const auto at = [&](const std::string& call) {
            return std::find(system.calls.begin(), system.calls.end(), call) - system.calls.begin();
        };
        EXPECT_EQ(countCalls(system, "releaseHold"), 1) << c.what;
        EXPECT_EQ(at("releaseHold") + 1, at("removeTree " + kTemp)) << c.what;
        if (!c.infs.empty()) {
            EXPECT_LT(at("runCaptured " + kSystemUtility), at("releaseHold")) << c.what;
        }
    }
}

// What a Ctrl+C does at each moment of an install from the archive: until
// the extraction it ends the run (nothing made is left); from the
// extraction until the utility starts, it stops the work; while the
// utility runs and until the clean-up line, it is the utility's; at the
// key prompt only a key ends the run.
TEST(InstallRun, CtrlCAtEachMomentOfAnArchiveInstall) {
    FakeSystem system = readySystem();
    runInstall(start(true), system);
    const std::map<std::string, Interrupts> expected{{"pathExists " + kSystemUtility, Interrupts::EndTheRun},
                                                     {"isAdmin", Interrupts::EndTheRun},
                                                     {"extractDriversZip " + kArchive, Interrupts::StopTheWork},
                                                     {"findInfs " + kTemp, Interrupts::StopTheWork},
                                                     {"runCaptured " + kSystemUtility, Interrupts::LeaveToTheUtility},
                                                     {"removeTree " + kTemp, Interrupts::LeaveToTheUtility},
                                                     {"pause", Interrupts::AwaitTheKey}};
    EXPECT_EQ(system.interruptsAt, expected);
}

// Every key prompt, whatever the ending, waits for a key: a Ctrl+C event
// that comes there was pressed before it and delivered late, often one
// meant for the utility. From the utility's start to the prompt no moment
// lets such a Ctrl+C end the run, or the window could close before the
// verdict is read.
TEST(InstallRun, EveryKeyPromptOutlastsALateCtrlC) {
    struct Case {
        const char* what;
        bool archivePresent;
        void (*arrange)(FakeSystem&);
    };
    const Case cases[] = {
        {"plain folder without packages", false, [](FakeSystem& s) { s.infsByRoot[kDisc] = {}; }},
        {"no utility", true, [](FakeSystem& s) { s.existingPaths = {}; }},
        {"elevation refused", true,
         [](FakeSystem& s) {
             s.admin = false;
             s.relaunchStarts = false;
         }},
        {"relaunched copy not elevated", true,
         [](FakeSystem& s) {
             s.admin = false;
             s.relaunchedCopy = true;
         }},
        {"extraction failed", true, [](FakeSystem& s) { s.extraction.error = Error("zip: checksum error"); }},
        {"archive without packages", true, [](FakeSystem& s) { s.infsByRoot[kTemp] = {}; }},
        {"plain folder", false, [](FakeSystem& s) { s.childRun = ended(0); }},
        {"archive", true, [](FakeSystem& s) { s.childRun = ended(3010); }},
        {"utility not started", true,
         [](FakeSystem& s) {
             s.childRun = ChildRun{};
             s.childRun.error = Error("fork/exec " + kSystemUtility + ": The system cannot find the file specified.");
         }},
        {"utility ended by Ctrl+C", true, [](FakeSystem& s) { s.childRun = ended(0xC000013Au); }},
    };
    for (const Case& c : cases) {
        FakeSystem system = readySystem();
        c.arrange(system);
        runInstall(start(c.archivePresent), system);
        EXPECT_EQ(countCalls(system, "pause"), 1) << c.what;
        EXPECT_EQ(system.interruptsAt["pause"], Interrupts::AwaitTheKey) << c.what;
        const auto utility = std::find(system.calls.begin(), system.calls.end(), "runCaptured " + kSystemUtility);
        const std::size_t utilityCalls = static_cast<std::size_t>(utility - system.calls.begin()) + 1;
        for (const auto& [callsBefore, moment] : system.moments) {
            if (utility == system.calls.end() || callsBefore < utilityCalls) continue;
            EXPECT_TRUE(moment == Interrupts::LeaveToTheUtility || moment == Interrupts::AwaitTheKey)
                << c.what << ": moment " << static_cast<int>(moment) << " after " << callsBefore << " calls";
        }
    }
}

// A Ctrl+C from the extraction until the utility starts: the folder is let
// go of and removed, nothing more is printed, no utility runs, there is no
// key prompt, and the program ends with the status of an interrupted run.
TEST(InstallRun, CtrlCBeforeTheUtilityRemovesTheFolderAndEnds) {
    struct Case {
        std::string during;
        bool extractionStops;  // the extraction saw the stop and returned its error
    };
    const Case cases[] = {{"extractDriversZip", true}, {"extractDriversZip", false}, {"findInfs " + kTemp, false}};
    for (const Case& c : cases) {
        FakeSystem system = readySystem();
        system.existingPaths.push_back(kArchive);
        if (c.extractionStops) system.extraction.error = Error("extraction stopped");
        system.ctrlCDuring = c.during;
        EXPECT_EQ(runProgram({"qiv.exe"}, system), kInterruptedExitStatus) << c.during;
        EXPECT_EQ(system.out, kBanner + kAnnounce) << c.during;
        ASSERT_GE(system.calls.size(), 2u);
        EXPECT_EQ(system.calls[system.calls.size() - 2], "releaseHold") << c.during;
        EXPECT_EQ(system.calls.back(), "removeTree " + kTemp) << c.during;
        EXPECT_EQ(countCalls(system, "runCaptured"), 0) << c.during;
    }
}

// A Ctrl+C (or the close) after the run's last moment before the
// utility and before the utility exists: the runner ends the utility
// before it has run, and the run ends as after a Ctrl+C before it, from
// the archive (its folder removed) and from the plain folder alike.
TEST(InstallRun, CtrlCAsTheUtilityStartsStopsTheRunAsBeforeIt) {
    for (const bool archivePresent : {true, false}) {
        FakeSystem system = readySystem();
        if (archivePresent) system.existingPaths.push_back(kArchive);
        system.ctrlCAsTheUtilityStarts = true;
        EXPECT_EQ(runProgram({"qiv.exe"}, system), kInterruptedExitStatus) << archivePresent;
        EXPECT_EQ(countCalls(system, "utility ended unrun"), 1) << archivePresent;
        EXPECT_EQ(countCalls(system, "runCaptured"), 0) << archivePresent;
        EXPECT_EQ(countCalls(system, "removeTree " + kTemp), archivePresent ? 1 : 0) << archivePresent;
        EXPECT_EQ(countCalls(system, "pause"), 0) << archivePresent;
        // Nothing after the notice that the install begins: no output, no
        // verdict.
        ASSERT_GE(system.out.size(), kNotice.size()) << archivePresent;
        EXPECT_EQ(system.out.substr(system.out.size() - kNotice.size()), kNotice) << archivePresent;
        EXPECT_EQ(system.interruptsAt["utility ended unrun"], Interrupts::StopTheWork) << archivePresent;
    }
}

// While the utility runs, a Ctrl+C is the utility's: the run goes on to
// the verdict for the code it ended with, the clean-up and the key prompt,
// and the program's own status stays 0.
TEST(InstallRun, CtrlCWhileTheUtilityRunsIsTheUtilitys) {
    FakeSystem system = readySystem();
    system.existingPaths.push_back(kArchive);
    system.childRun = ended(0xC000013Au);
    system.ctrlCDuring = "runCaptured";
    EXPECT_EQ(runProgram({"qiv.exe"}, system), 0);
    EXPECT_EQ(system.out, kBanner + kAnnounce + "已解压 3 个文件（1 个驱动包）。\n" + kNotice + "\n" +
                              "结果：pnputil 退出码 3221225786，请检查上方输出确认是否成功。\n" + kCleaned + kPause);
    EXPECT_EQ(countCalls(system, "removeTree " + kTemp), 1);
}

// Closing the window while the utility runs (the system ends the utility
// too): the run reads its ending as after any other, prints the verdict,
// removes the folder and prints the clean-up line, then ends as an
// interrupted run without the key prompt, which nobody would see.
TEST(InstallRun, ClosingWhileTheUtilityRunsCleansUpAndSkipsThePrompt) {
    for (const bool archivePresent : {true, false}) {
        FakeSystem system = readySystem();
        if (archivePresent) system.existingPaths.push_back(kArchive);
        system.childRun = ended(0xC000013Au);
        system.closeDuring = "runCaptured";
        EXPECT_EQ(runProgram({"qiv.exe"}, system), kInterruptedExitStatus) << archivePresent;
        const std::string verdict = verdictFor(0xC000013Au);
        const std::string tail = archivePresent ? verdict + kCleaned : verdict;
        ASSERT_GE(system.out.size(), tail.size()) << archivePresent;
        EXPECT_EQ(system.out.substr(system.out.size() - tail.size()), tail) << archivePresent;
        EXPECT_EQ(countCalls(system, "removeTree " + kTemp), archivePresent ? 1 : 0) << archivePresent;
        EXPECT_EQ(countCalls(system, "pause"), 0) << archivePresent;
    }
}

}  // namespace
}  // namespace qiv::test
