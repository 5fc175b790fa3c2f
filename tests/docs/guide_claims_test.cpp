// What the user guides promise about the program's behaviour, checked
// against the program itself (the run modes on a stand-in system): the
// verdict of every row of the exit-code table, the decimal and hex forms
// of a code, and the sentences below that a user acts on. A change of
// behaviour fails here until both guides say it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/gbk.hpp"
#include "core/member_name_probe.hpp"
#include "core/messages.hpp"
#include "core/utf.hpp"
#include "core/zip_reader.hpp"
#include "docs/guide_runs.hpp"
#include "docs/guide_text.hpp"
#include "modes/modes.hpp"
#include "support/memory_zip_source.hpp"
#include "support/zip_builder.hpp"

namespace qiv::test {
namespace {

// The verdict line that an install prints for the utility's exit code.
std::string verdictFor(std::uint32_t exitCode) {
    FakeSystem system = readyDisc(false);
    system.childRun.exitCode = exitCode;
    runInstall(StartValues{kExe, kDisc, kArchive, false, system.utility}, system);
    const std::string_view verdictStart = "结果：";
    for (const std::string_view line : linesOf(system.out)) {
        // rfind with position 0 can match only at the start of the line, so it is a prefix test
        // that does not search the rest.
        if (line.rfind(verdictStart, 0) == 0) return std::string(line);
    }
    return {};
}

// Reads one table cell as a number in the given base. Hex must have the 0x prefix and capital
// digits: "0xE000024B" in base 16 gives 3758096971, while lowercase digits are reported. The
// function returns a value, so it uses EXPECT_TRUE; the ASSERT macros need a void function.
std::uint32_t codeIn(const std::string& cell, int base) {
    const std::string digits = plainCell(cell);
    const std::regex form = base == 16 ? std::regex("0x[0-9A-F]+") : std::regex("[0-9]+");
    EXPECT_TRUE(std::regex_match(digits, form)) << "not a code: \"" << digits << "\"";
    return static_cast<std::uint32_t>(std::stoull(digits, nullptr, base));
}

TEST(GuideClaims, ExitCodeTableShowsTheVerdictOfEachCode) {
    // These verdicts are compared as whole lines. The verdict that carries a number varies with
    // the code, so it is recognised by its prefix further down.
    const std::array<std::string_view, 3> fixedVerdicts{messages::kVerdictInstalled, messages::kVerdictNoDeviceNeeded,
                                                        messages::kVerdictRestart};
    std::vector<std::vector<std::uint32_t>> codesByGuide;
    // The index pairs each guide with its own entry in kVocabularies, so both lists must keep the
    // same order.
    for (std::size_t g = 0; g < guides().size(); ++g) {
        const Guide& guide = guides()[g];
        const auto rows = tableRows(guide.text, kVocabularies[g].exitCodeTable);
        // ASSERT ends the test here, since a guide without rows would leave the loop below with
        // nothing to check.
        ASSERT_FALSE(rows.empty()) << guide.file << " has no table of exit codes";
        std::vector<std::uint32_t> codes;
        std::vector<bool> verdictShown(fixedVerdicts.size(), false);
        for (const auto& row : rows) {
            // The cells are read by position: decimal code, hex code, then the text that must show
            // the verdict. A row of another width would shift them, so the test stops before
            // indexing.
            ASSERT_EQ(row.size(), 4u) << guide.file << ": " << row.front();
            const std::uint32_t code = codeIn(row[0], 10);
            EXPECT_EQ(codeIn(row[1], 16), code) << guide.file << ": " << row[0] << " and " << row[1] << " differ";
            codes.push_back(code);

            const std::string verdict = verdictFor(code);
            for (std::size_t v = 0; v < fixedVerdicts.size(); ++v) {
                const bool inRow = row[2].find(fixedVerdicts[v]) != std::string::npos;
                // The comparison works both ways: a row fails when it lacks the verdict the
                // program prints for its code, and also when it names a fixed verdict the program
                // does not print for it.
                EXPECT_EQ(inRow, verdict == fixedVerdicts[v])
                    << guide.file << ": the row of " << code << " and the verdict " << fixedVerdicts[v];
                if (inRow) verdictShown[v] = true;
            }
            if (verdict.rfind(messages::kVerdictExitCode, 0) == 0) {
                // The row is found by what the verdict shows.
                const std::string shown = "退出码 " + std::to_string(code);
                EXPECT_NE(row[2].find(shown), std::string::npos)
                    << guide.file << ": the row of " << code << " does not show \"" << shown << "\"";
            }
        }
        // The loop over rows cannot notice a row that was deleted, so each fixed verdict must have
        // turned up in at least one row of this guide.
        for (std::size_t v = 0; v < fixedVerdicts.size(); ++v) {
            EXPECT_TRUE(verdictShown[v]) << guide.file << "'s exit codes lack " << fixedVerdicts[v];
        }
        codesByGuide.push_back(codes);
    }
    // Vectors compare element by element, so the guides must list the same codes in the same
    // order.
    EXPECT_EQ(codesByGuide.front(), codesByGuide.back()) << "the two guides list different exit codes";
}

// A code written in decimal beside its hex form, anywhere in a guide:
// "3758096971 (0xE000024B)", or the other way round.
TEST(GuideClaims, DecimalAndHexFormsOfACodeAgree) {
    // The fullwidth brackets are written as alternatives, not in a character class, because
    // std::regex works on single chars and each of these brackets takes several bytes in UTF-8.
    const std::regex decimalThenHex(R"(\b([0-9]+)`? ?(?:\(|（)`?(0x[0-9A-Fa-f]+)`?(?:\)|）))");
    // This form also accepts "0x... = ..." and needs no closing bracket: the final word boundary
    // makes the match take the whole number, and further text may follow it.
    const std::regex hexThenDecimal(R"(\b(0x[0-9A-Fa-f]+)`? ?(?:\(|（|= ?)`?([0-9]+)\b)");
    for (const Guide& guide : guides()) {
        // The regex iterators point into this string, so it has to be a named variable that
        // outlives the loops.
        const std::string text = withSingleSpaces(guide.text);
        int pairs = 0;
        // Each pattern travels with the number of the group that holds the decimal form. The
        // groups are 1 and 2, so 3 - decimalGroup is the other one: for hexThenDecimal, 2 is
        // decimal and 1 is hex.
        for (const auto& [form, decimalGroup] : {std::pair{&decimalThenHex, 1}, std::pair{&hexThenDecimal, 2}}) {
            for (auto match = std::sregex_iterator(text.begin(), text.end(), *form); match != std::sregex_iterator();
                 ++match) {
                const std::string decimal = (*match)[decimalGroup].str();
                const std::string hex = (*match)[3 - decimalGroup].str();
                EXPECT_EQ(std::stoull(decimal), std::stoull(hex, nullptr, 16)) << guide.file << ": " << match->str();
                ++pairs;
            }
        }
        // Without this count the test would pass on a guide where neither pattern matches
        // anything.
        EXPECT_GT(pairs, 0) << guide.file << " writes no code in both forms";
    }
}

void dryRunChecksNothing() {
    FakeSystem system;  // no utility, no archive, no package
    EXPECT_EQ(runProgram({"qiv.exe", "-n"}, system), 0);
    // The "0" between the two message parts is the package count, so the plan is printed even with
    // nothing to install.
    EXPECT_TRUE(printed(system, messages::kDryRunNoArchive + std::string("0") + messages::kDryRunPackageCount));
    EXPECT_TRUE(printed(system, messages::kDryRunWillRun + system.utility));
    EXPECT_TRUE(printed(system, messages::kDryRunClosing));
    // Printing the utility's path is not enough to keep the promise: the dry run must not even ask
    // whether that path exists.
    EXPECT_FALSE(called(system, "pathExists " + system.utility));
}

void exitStatusIsAlwaysZero() {
    using Ending = void (*)(FakeSystem&);
    // Each ending changes a ready system in one respect. The lambdas capture nothing, which lets
    // them convert to the plain function pointer type.
    const Ending endings[] = {
        [](FakeSystem& system) { system.existingPaths = {system.utility}; },  // nothing to install
        [](FakeSystem& system) { system.existingPaths = {kArchive}; },        // no utility
        [](FakeSystem& system) {
            // the prompt refused
            system.admin = false;
            system.relaunchStarts = false;
        },
        [](FakeSystem& system) { system.childRun.exitCode = 0xE000024B; },
        [](FakeSystem& system) {
            // A utility that could not be started has an error and no exit code, hence nullopt.
            system.childRun = ChildRun{"", std::nullopt, Error("fork/exec: refused")};
        },
        [](FakeSystem& system) { system.extraction.error = Error("zip: checksum error"); },
    };
    for (const Ending ending : endings) {
        FakeSystem system = readyDisc(true);
        // Packages are left only under the unpacking folder. The first ending drops the archive
        // from existingPaths, and loose packages would otherwise still give it something to
        // install.
        system.infsByRoot.clear();
        system.infsByRoot[kFolder] = {"x\\x.inf"};
        ending(system);
        EXPECT_EQ(runProgram({"qiv.exe"}, system), 0) << system.out;
    }
}

void failedUnpackingKeepsItsFolderUnnamed() {
    // The first list spells out its type so that the loop can deduce it for both. In a failure
    // message, size 1 means the plain run and size 2 the run with a flag.
    for (const auto& words : {std::vector<std::string>{"qiv.exe"}, {"qiv.exe", "-x"}}) {
        FakeSystem system = readyDisc(true);
        system.extraction.error = Error("zip: checksum error");
        runProgram(words, system);
        EXPECT_FALSE(called(system, "removeTree")) << words.size();
        EXPECT_FALSE(printed(system, kFolder)) << system.out;
    }
}

void noKeyPromptWithoutTheProgramsLocation() {
    FakeSystem system;
    system.executable = Error("GetModuleFileNameW: refused");
    runProgram({"qiv.exe"}, system);
    EXPECT_TRUE(printed(system, messages::kNoProgramLocation));
    EXPECT_FALSE(called(system, "pause"));
}

void theArchiveWinsOverLooseInfs() {
    for (const auto& words : {std::vector<std::string>{"qiv.exe"}, {"qiv.exe", "-n"}}) {
        FakeSystem system = readyDisc(true);
        runProgram(words, system);
        EXPECT_FALSE(called(system, "findInfs " + kDisc)) << words.size();
    }
}

void reportModesNeitherElevateNorWait() {
    for (const bool archivePresent : {true, false}) {
        for (const char* flag : {"-n", "-x"}) {
            FakeSystem system = readyDisc(archivePresent);
            if (std::string(flag) == "-x" && !archivePresent) continue;  // that is an install
            // Without admin rights, a mode that wanted to elevate would have to show it, so this
            // setting gives the checks below something to catch.
            system.admin = false;
            runProgram({"qiv.exe", flag}, system);
            for (const char* call : {"isAdmin", "relaunchElevated", "runCaptured", "removeTree", "pause"}) {
                EXPECT_FALSE(called(system, call)) << flag << (archivePresent ? " with" : " without") << " drivers.zip";
            }
        }
    }
}

void theFirstCopyEndsAfterTheRelaunch() {
    FakeSystem system = readyDisc(true);
    system.admin = false;
    runProgram({"qiv.exe"}, system);
    EXPECT_TRUE(called(system, "relaunchElevated " + kExe));
    EXPECT_FALSE(called(system, "pause"));
    // The copy without rights must leave the unpacking to the elevated one.
    EXPECT_FALSE(called(system, "extractDriversZip"));
}

void anArchiveWithoutInfsIsRemovedUninstalled() {
    FakeSystem system = readyDisc(true);
    // Here the unpacking succeeds and the search comes back empty, so the folder is removed,
    // unlike after a failed unpacking, where it stays.
    system.infsByRoot[kFolder] = {};
    runProgram({"qiv.exe"}, system);
    EXPECT_TRUE(called(system, "removeTree " + kFolder));
    EXPECT_FALSE(called(system, "runCaptured"));
}

void ctrlCWhileTheUtilityRunsIsTheUtilitys() {
    FakeSystem system = readyDisc(true);
    system.ctrlCDuring = "runCaptured";
    system.childRun.exitCode = 0xC000013A;  // the utility ended by it
    EXPECT_EQ(runProgram({"qiv.exe"}, system), 0);
    // The verdict shows the code in decimal, here 3221225786.
    EXPECT_TRUE(printed(system, messages::kVerdictExitCode + std::to_string(0xC000013Au)));
    EXPECT_TRUE(called(system, "removeTree " + kFolder));
    EXPECT_TRUE(printed(system, messages::kCleanedUp));
}

void ctrlCBeforeTheUtilityRemovesTheFolder() {
    // The two moments cover the unpacking itself and the search of the unpacked folder, both
    // before the utility starts.
    for (const std::string& during : {std::string("extractDriversZip"), "findInfs " + kFolder}) {
        FakeSystem system = readyDisc(true);
        system.ctrlCDuring = during;
        const int status = runProgram({"qiv.exe"}, system);
        // The status is an int, so the code appears as a negative number: 3221225786 - 4294967296
        // = -1073741510. The cast turns it back for comparison with the hex form.
        EXPECT_EQ(static_cast<std::uint32_t>(status), 0xC000013Au) << during;
        EXPECT_EQ(status, -1073741510) << during;  // as a script reads it
        EXPECT_TRUE(called(system, "removeTree " + kFolder)) << during;
        EXPECT_FALSE(called(system, "runCaptured")) << during;
        EXPECT_FALSE(called(system, "pause")) << during;
    }
}

// The two lines that stop an install on a Windows of this build.
std::string oldWindowsLines(std::uint32_t build) {
    return messages::kWindowsTooOld + std::to_string(build) + messages::kWindowsTooOldReason + "\n" +
           messages::kExtractFirst + "\n";
}

void oldWindowsStopsBeforeTheRights() {
    // Windows 7 SP1, 8, 8.1, 10 1507 and 1511, and the last build below 1607.
    for (const std::uint32_t build : {7601u, 9200u, 9600u, 10240u, 10586u, 14392u}) {
        for (const bool admin : {false, true}) {
            FakeSystem system = readyDisc(true);
            system.build = build;
            system.admin = admin;
            EXPECT_EQ(runProgram({"qiv.exe"}, system), 0) << build;
            EXPECT_TRUE(printed(system, oldWindowsLines(build) + "<pause>")) << system.out;
            EXPECT_FALSE(printed(system, messages::kRightsRequest)) << build;
            for (const char* call : {"relaunchElevated", "extractDriversZip", "runCaptured", "removeTree"}) {
                EXPECT_FALSE(called(system, call)) << build << (admin ? " as administrator: " : ": ") << call;
            }
        }
    }
    FakeSystem first = readyDisc(true);
    first.build = 14393;  // Windows 10 1607
    runProgram({"qiv.exe"}, first);
    EXPECT_TRUE(called(first, "runCaptured"));
    EXPECT_FALSE(printed(first, messages::kWindowsTooOld));
}

void oldWindowsStillRunsTheReportModes() {
    FakeSystem dryRun = readyDisc(true);
    dryRun.build = 7601;
    runProgram({"qiv.exe", "-n"}, dryRun);
    EXPECT_TRUE(printed(dryRun, messages::kDryRunClosing));
    FakeSystem extractOnly = readyDisc(true);
    extractOnly.build = 7601;
    runProgram({"qiv.exe", "-x"}, extractOnly);
    EXPECT_TRUE(printed(extractOnly, messages::kExtractOnlyFolderKept));
    for (const FakeSystem* system : {&dryRun, &extractOnly}) {
        EXPECT_FALSE(printed(*system, messages::kWindowsTooOld)) << system->out;
    }
}

// Something to install (with the archive, only the archive), the utility,
// the build: in this order, and all before the rights.
void theChecksBeforeTheRights() {
    FakeSystem archive = readyDisc(true);
    archive.admin = false;
    archive.infsByRoot.clear();
    runProgram({"qiv.exe"}, archive);
    EXPECT_TRUE(called(archive, "relaunchElevated"));
    EXPECT_FALSE(called(archive, "findInfs"));

    FakeSystem nothing;  // no archive, no package, no utility, an old build
    nothing.build = 7601;
    runProgram({"qiv.exe"}, nothing);
    EXPECT_TRUE(printed(nothing, messages::kNoInfFound));
    FakeSystem noUtility = readyDisc(true);
    noUtility.existingPaths = {kArchive};
    noUtility.build = 7601;
    runProgram({"qiv.exe"}, noUtility);
    EXPECT_TRUE(printed(noUtility, messages::kNoUtility));
    for (FakeSystem* system : {&nothing, &noUtility}) {
        EXPECT_FALSE(printed(*system, messages::kWindowsTooOld)) << system->out;
        EXPECT_FALSE(called(*system, "isAdmin")) << system->out;
        EXPECT_TRUE(called(*system, "pause")) << system->out;
    }
}

void extractOnlyKeepsItsFolderUnlessStopped() {
    FakeSystem kept = readyDisc(true);
    runProgram({"qiv.exe", "-x"}, kept);
    EXPECT_TRUE(printed(kept, messages::kExtractOnlyFolderKept));
    EXPECT_FALSE(called(kept, "removeTree"));
    FakeSystem stopped = readyDisc(true);
    stopped.ctrlCDuring = "extractDriversZip";
    runProgram({"qiv.exe", "-x"}, stopped);
    EXPECT_TRUE(called(stopped, "removeTree " + kFolder));
    EXPECT_FALSE(printed(stopped, messages::kExtractOnlyFolderKept));
}

// An archive of stored members, large enough to lose 100,000 bytes; its
// directory, which the reader reads first, is at its end.
std::string archiveToCut() {
    ZipPlan plan;
    std::uint32_t state = 12345;
    for (int member = 0; member < 30; ++member) {
        std::string data(8000, '\0');
        for (char& c : data) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 24);
        }
        plan.entries.push_back(entryPlan("NetKVM/w10/amd64/f" + std::to_string(member) + ".sys", data, 0));
    }
    plan.entries.push_back(entryPlan("NetKVM/w10/amd64/netkvm.inf", "[Version]\n"));
    return buildZip(plan);
}

Result<ZipArchive> openBytes(const std::string& bytes) {
    return ZipArchive::open(std::make_unique<MemoryZipSource>(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
}

void aCutShortArchiveIsNoValidZipFile() {
    const std::string whole = archiveToCut();
    ASSERT_TRUE(openBytes(whole).ok());
    ASSERT_GT(whole.size(), 200000u);
    for (const std::size_t cut :
         {std::size_t{10}, std::size_t{1000}, std::size_t{100000}, whole.size() * 9 / 10, whole.size() - 5}) {
        const Result<ZipArchive> opened = openBytes(whole.substr(0, whole.size() - cut));
        ASSERT_FALSE(opened.ok()) << cut << " bytes cut";
        EXPECT_EQ(opened.error().message(), kZipNotValid) << cut << " bytes cut";
    }
}

void gbkNamesArriveAsPacked() {
    EXPECT_EQ(writtenMemberName("\xCD\xF8\xBF\xA8/netkvm.inf"), "网卡/netkvm.inf");  // 网卡 in GBK
}

// Room for any name: these claims are about the pieces, not their length.
constexpr std::size_t kAnyRoom = static_cast<std::size_t>(-1);

// 系统 in GBK is CF B5 CD B3, which is valid UTF-8 as well.
const std::string kSystemInGbk = "\xCF\xB5\xCD\xB3";

void gbkNamesThatAreUtf8ArriveGarbled() {
    ASSERT_EQ(decodeGbk(kSystemInGbk), "系统");
    EXPECT_EQ(writtenMemberName(kSystemInGbk + "/balloon.inf"), "ϵͳ/balloon.inf");
}

// The package's files are all written, each below the one garbled folder.
void aPackageInAGarbledFolderStaysTogether() {
    std::set<std::string> folders;
    for (const char* file : {"balloon.inf", "balloon.sys", "balloon.cat"}) {
        const std::optional<MemberPath> path = memberPathToWrite(kSystemInGbk + "/" + file, kAnyRoom);
        ASSERT_TRUE(path.has_value()) << file;
        EXPECT_EQ(path->pieces, "ϵͳ\\" + std::string(file));
        folders.insert(path->pieces.substr(0, path->pieces.find('\\')));
    }
    EXPECT_EQ(folders, std::set<std::string>{"ϵͳ"});
}

// Names that are no valid UTF-8, each differing from the next in one byte
// that GBK cannot read, or in whether that byte stands alone.
void unreadableNamesStayApart() {
    const std::vector<std::string> stored{"\xFF.inf",         "\xFE.inf",     "\xFF\xFF.inf",
                                          "\xCD\xF8\xFF.inf", "\xCD\xFF.inf", "\x80\xCD\xF8.inf"};
    std::set<std::string> written;
    for (const std::string& name : stored) {
        ASSERT_FALSE(isValidUtf8(name));
        written.insert(writtenMemberName(name));
    }
    EXPECT_EQ(written.size(), stored.size());
}

// The same name packed by a tool that writes UTF-8 (and says so in the
// member's flag) and by one that writes GBK: the archive holds two
// members, which the extraction writes at the same pieces, so the later
// one's file is what stays.
void utf8AndGbkCopiesOfANameBecomeOne() {
    ZipPlan plan;
    ZipEntryPlan utf8 = entryPlan("网卡/netkvm.inf", "[Version] ; UTF-8\n");
    utf8.extraFlags = 0x800;
    plan.entries.push_back(utf8);
    plan.entries.push_back(entryPlan("\xCD\xF8\xBF\xA8/netkvm.inf", "[Version] ; GBK\n"));
    const Result<ZipArchive> archive = openBytes(buildZip(plan));
    ASSERT_TRUE(archive.ok());
    const std::vector<ZipMember>& members = archive.value().members();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_NE(members[0].name, members[1].name);
    const std::optional<MemberPath> first = memberPathToWrite(members[0].name, kAnyRoom);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->pieces, "网卡\\netkvm.inf");
    const std::optional<MemberPath> second = memberPathToWrite(members[1].name, kAnyRoom);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->pieces, first->pieces);
}

struct Claim {
    std::array<std::string_view, 2> sentences;  // as README.md and README.zh-CN.md write it
    void (*check)();
};

const Claim kClaims[] = {
    {{"It checks nothing either: it prints the plan also when `pnputil.exe` is missing and when it found no package",
      "它也不做任何检查：即使没有 `pnputil.exe`、一个驱动包也没找到，照样显示计划"},
     dryRunChecksNothing},
    {{"**its exit status is always 0**, whatever the verdict and after any failure of its own",
      "**退出状态总是 0**：无论结论如何，程序自身出错时也一样"},
     exitStatusIsAlwaysZero},
    {{"the folder keeps what was written before the failure, and its path is not shown",
      "文件夹里留着出错之前已写入的内容，程序不显示它的路径"},
     failedUnpackingKeepsItsFolderUnnamed},
    {{"it ends without waiting for a key", "程序不等按键就结束"}, noKeyPromptWithoutTheProgramsLocation},
    {{"When `drivers.zip` is present, loose `.inf` files beside it are ignored.",
      "只要存在 `drivers.zip`，旁边散放的 `.inf` 文件程序就都不用。"},
     theArchiveWinsOverLooseInfs},
    {{"it never elevates, changes nothing and does not wait for a key",
      "干跑不以管理员身份运行、不做任何改动，结束时也不等待按键。"},
     reportModesNeitherElevateNorWait},
    {{"it never elevates or installs and does not wait for a key",
      "只解压不以管理员身份运行、不安装，结束时也不等待按键。"},
     reportModesNeitherElevateNorWait},
    {{"and the first copy ends: its window closes when you double-clicked `qiv.exe`",
      "最初启动的 qiv 随即退出：如果是双击启动的，原窗口会关闭"},
     theFirstCopyEndsAfterTheRelaunch},
    {{"`drivers.zip` holds no `.inf` file; nothing was installed, and the folder was removed",
      "`drivers.zip` 中没有 `.inf` 文件，什么也没有安装，解压出的文件夹已删除"},
     anArchiveWithoutInfsIsRemovedUninstalled},
    {{"while `pnputil.exe` runs, Ctrl+C goes to the utility; qiv then still prints the verdict for the way it "
      "ended and removes its folder",
      "`pnputil.exe` 运行期间按 Ctrl+C，这个按键由 pnputil 处理；pnputil 结束后，程序照样显示对应的结论行并删除它的文件"
      "夹"},
     ctrlCWhileTheUtilityRunsIsTheUtilitys},
    {{"From the start of the unpacking until the utility starts, Ctrl+C makes qiv remove its folder and end",
      "从开始解压到 pnputil 启动之前按 Ctrl+C，程序会删除自己的文件夹后结束"},
     ctrlCBeforeTheUtilityRemovesTheFolder},
    {{"3221225786 (0xC000013A), which `%ERRORLEVEL%` shows as -1073741510",
      "3221225786（0xC000013A），`%ERRORLEVEL%` 中显示为 -1073741510"},
     ctrlCBeforeTheUtilityRemovesTheFolder},
    {{"Nothing is asked for, unpacked or run, also when qiv was started as administrator",
      "程序不请求权限、不解压、不运行 pnputil，已经以管理员身份启动时也一样"},
     oldWindowsStopsBeforeTheRights},
    {{"The dry run (`-n`) and extract only (`-x`) work there as anywhere", "和只解压（`-x`）在这些系统上照常可用"},
     oldWindowsStillRunsTheReportModes},
    {{"with `drivers.zip` only that the archive is there, because what it holds is seen once it is unpacked, after "
      "the rights), that `pnputil.exe` exists, and that Windows is new enough",
      "有 `drivers.zip` 时只确认压缩包存在，因为里面有什么要解压后才知道，而解压在取得权限之后）；系统中有没有 "
      "`pnputil.exe`；Windows 版本够不够新"},
     theChecksBeforeTheRights},
    {{"after extract only (`qiv.exe -x`), on purpose, unless a Ctrl+C",
      "只解压（`qiv.exe -x`）之后：有意保留；但解压途中按了 Ctrl+C"},
     extractOnlyKeepsItsFolderUnlessStopped},
    {{"that a download or a copy cut short, by a few bytes or by most of the file, fails as a whole with this reason",
      "不论缺的是末尾几个字节还是大半个文件，都会整个打不开，报这个原因"},
     aCutShortArchiveIsNoValidZipFile},
    {{"a file cut short gives `打开 drivers.zip 失败: zip: not a valid zip file` instead",
      "不完整的文件报的是 `打开 drivers.zip 失败: zip: not a valid zip file`"},
     aCutShortArchiveIsNoValidZipFile},
    {{"so `网卡/netkvm.inf` arrives as it was packed", "所以 `网卡/netkvm.inf` 解压后仍是原来的名字"},
     gbkNamesArriveAsPacked},
    {{"`系统/balloon.inf` (GBK bytes CF B5 CD B3) arrives as `ϵͳ/balloon.inf`",
      "`系统/balloon.inf`（GBK 字节为 CF B5 CD B3）解压后是 `ϵͳ/balloon.inf`"},
     gbkNamesThatAreUtf8ArriveGarbled},
    {{"When only a folder's name is garbled so, the package installs all the same: its files stay together in the "
      "one folder.",
      "只是文件夹名成了乱码时，驱动包照样能装上：它的文件仍然都在同一个文件夹里。"},
     aPackageInAGarbledFolderStaysTogether},
    {{"such a name looks garbled, but two such names that differ never become one",
      "这样的名字会显示为乱码，但两个不同的这种名字不会变成同一个"},
     unreadableNamesStayApart},
    {{"The same name stored once as UTF-8 and once as GBK (say, packed into one archive by two tools) is one name "
      "once read, though: the two become one file, the later replacing the earlier.",
      "同一个名字，一份按 UTF-8 保存、一份按 GBK 保存（例如用两种工具先后往同一个压缩包里添加），读出来就是同一个名字："
      "两者成了同一个文件，后面的替换前面的。"},
     utf8AndGbkCopiesOfANameBecomeOne},
};

TEST(GuideClaims, SentencesHoldForTheProgram) {
    for (const Claim& claim : kClaims) {
        for (std::size_t g = 0; g < guides().size(); ++g) {
            // EXPECT lets the check run even when a guide has lost the sentence, so wording and
            // behaviour are reported independently. The index g also selects the language in
            // sentences, which has room for two guides.
            EXPECT_NE(withSingleSpaces(guides()[g].text).find(claim.sentences[g]), std::string::npos)
                << guides()[g].file << " no longer says \"" << claim.sentences[g]
                << "\": update the check below it with the sentence";
        }
        // The checks are plain functions that do not know their claim; the trace adds the English
        // sentence to any failure inside them.
        SCOPED_TRACE(std::string(claim.sentences[0]));
        claim.check();
    }
}

// The example of the two lines for an old Windows, each guide's, is what
// the program prints for the build in it.
TEST(GuideClaims, OldWindowsExampleIsWhatTheProgramPrints) {
    for (const Guide& guide : guides()) {
        const std::vector<std::string_view> lines = linesOf(guide.text);
        int examples = 0;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            const std::string_view line = lines[i];
            const std::size_t at = line.find(messages::kWindowsTooOld);
            // An example in a code block: indented, with a build in digits.
            if (at == std::string_view::npos || line.rfind("    ", 0) != 0) continue;
            const std::size_t digits = at + std::string_view(messages::kWindowsTooOld).size();
            std::size_t end = digits;
            while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
            if (end == digits) continue;
            const auto build = static_cast<std::uint32_t>(std::stoul(std::string(line.substr(digits, end - digits))));
            const std::string shown = withSingleSpaces(line) + "\n" + withSingleSpaces(lines[i + 1]) + "\n";

            FakeSystem system = readyDisc(true);
            system.build = build;
            runProgram({"qiv.exe"}, system);
            EXPECT_TRUE(printed(system, shown)) << guide.file << " shows\n"
                                                << shown << "where the program prints\n"
                                                << system.out;
            ++examples;
        }
        EXPECT_GT(examples, 0) << guide.file << " shows no example of the lines for an old Windows";
    }
}

// The names that the guides give as skipped are: each example, and a
// name with each character of the set written in it.
TEST(GuideClaims, SkippedNamesAreSkipped) {
    const std::array<std::pair<std::string_view, std::string_view>, 2> paragraphs{
        {{"Archive members whose names could reach outside", "Member data"},
         {"压缩包里有些文件会被跳过", "每个文件的数据"}}};
    for (std::size_t g = 0; g < guides().size(); ++g) {
        const std::string text = withSingleSpaces(guides()[g].text);
        const std::size_t start = text.find(paragraphs[g].first);
        ASSERT_NE(start, std::string::npos) << guides()[g].file;
        const std::size_t end = text.find(paragraphs[g].second, start);
        ASSERT_NE(end, std::string::npos) << guides()[g].file;
        const std::vector<std::string> spans = codeSpans(std::string_view(text).substr(start, end - start));
        int characterSets = 0;
        for (const std::string& span : spans) {
            if (span.find(' ') != std::string::npos && span.size() % 2 == 1 && span[1] == ' ') {
                // "< > : ...": characters, one space apart.
                for (std::size_t i = 0; i < span.size(); i += 2) {
                    const std::string name = std::string("docs/a") + span[i] + "b.txt";
                    EXPECT_FALSE(memberNameToWrite(name).has_value()) << guides()[g].file << ": " << name;
                }
                ++characterSets;
                continue;
            }
            EXPECT_FALSE(memberNameToWrite(span).has_value()) << guides()[g].file << ": " << span;
        }
        EXPECT_EQ(characterSets, 1) << guides()[g].file;
        EXPECT_GE(spans.size(), 8u) << guides()[g].file;
    }
    // The control characters, a tab and a NUL among them.
    for (int c = 0; c < 32; ++c) {
        const std::string name = std::string("docs/a") + static_cast<char>(c) + "b.txt";
        EXPECT_FALSE(memberNameToWrite(name).has_value()) << "character " << c;
    }
}

// "`Usage of qiv:` after `qiv -h`": the usage names the program as its
// command line gives it.
TEST(GuideClaims, UsageNamesTheProgramAsTyped) {
    const std::array<std::regex, 2> forms{std::regex("`(Usage of [^`]+)` after `([^`]+)`"),
                                          std::regex("输入 `([^`]+)` 显示 `(Usage of [^`]+)`")};
    const std::array<std::pair<int, int>, 2> groups{{{1, 2}, {2, 1}}};  // (usage, command) in each form
    for (std::size_t g = 0; g < guides().size(); ++g) {
        const std::string text = withSingleSpaces(guides()[g].text);
        int examples = 0;
        for (auto match = std::sregex_iterator(text.begin(), text.end(), forms[g]); match != std::sregex_iterator();
             ++match) {
            const std::string usage = (*match)[groups[g].first].str();
            const std::string command = (*match)[groups[g].second].str();
            FakeSystem system;
            EXPECT_EQ(runProgram(wordsOf(command), system), 0) << command;
            EXPECT_EQ(system.err.substr(0, system.err.find('\n')), usage) << guides()[g].file << ": " << command;
            ++examples;
        }
        EXPECT_GE(examples, 2) << guides()[g].file << " gives no usage line with the command that prints it";
    }
}

}  // namespace
}  // namespace qiv::test
