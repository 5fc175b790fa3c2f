// What the user guides promise about the program's behaviour, checked
// against the program itself (the run modes on a stand-in system): which
// command line starts what, the verdict and exit code of every row of the
// exit-code table, the decimal and hex forms of a code, and the sentences
// below that a user acts on. A change of behaviour fails here until both
// guides say it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/messages.hpp"
#include "docs/guide_text.hpp"
#include "modes/fake_system.hpp"
#include "modes/modes.hpp"

namespace qiv::test {
namespace {

enum class Mode { Install, DryRun, ExtractOnly, UsageText, FlagError, Unknown };

std::ostream& operator<<(std::ostream& out, Mode run) {
    constexpr std::array<const char*, 6> kNames{"install", "dry run", "extract only", "usage text", "flag error",
                                                "nothing known"};
    return out << kNames[static_cast<std::size_t>(run)];
}

// How each guide writes its tables of claims.
struct Vocabulary {
    std::string_view commandTable;   // first header cell of "what a command line starts"
    std::string_view exitCodeTable;  // first header cell of the exit codes
    std::string_view withArchive;
    std::string_view withoutArchive;
    std::string_view eitherWay;
    std::array<std::pair<std::string_view, Mode>, 5> runs;  // what a "what runs" cell begins with
};

// In the order of guides().
const std::array<Vocabulary, 2> kVocabularies{{
    {"you type", "exit code (as qiv prints it)", "yes", "no", "either",
     {{{"install", Mode::Install},
       {"dry run", Mode::DryRun},
       {"extract only", Mode::ExtractOnly},
       {"usage text", Mode::UsageText},
       {"flag error", Mode::FlagError}}}},
    {"输入", "退出码（qiv 显示的数字）", "有", "没有", "有无均可",
     {{{"安装", Mode::Install},
       {"干跑", Mode::DryRun},
       {"只解压", Mode::ExtractOnly},
       {"用法说明", Mode::UsageText},
       {"参数错误", Mode::FlagError}}}},
}};

const std::string kDisc = "C:\\disc";
const std::string kExe = "C:\\disc\\qiv.exe";
const std::string kArchive = "C:\\disc\\drivers.zip";
const std::string kFolder = "C:\\temp\\qiv-virtio-7";

// A disc with packages in the plain folder and, when present, in the
// archive; the utility is there and the process is elevated, so that an
// install runs the utility.
FakeSystem readyDisc(bool archivePresent) {
    FakeSystem system;
    system.executable = kExe;
    system.existingPaths = {system.utility};
    if (archivePresent) system.existingPaths.push_back(kArchive);
    system.infsByRoot[kDisc] = {"a\\a.inf"};
    system.infsByRoot[kFolder] = {"x\\x.inf"};
    system.extraction.temporaryDirectory = kFolder;
    system.extraction.filesWritten = 3;
    system.childRun.exitCode = 0;
    return system;
}

bool called(const FakeSystem& system, const std::string& prefix) { return countCalls(system, prefix) > 0; }

bool printed(const FakeSystem& system, std::string_view text) { return system.out.find(text) != std::string::npos; }

Mode runSeen(const FakeSystem& system) {
    if (!system.err.empty()) {
        return system.err.rfind(messages::kUsageOf, 0) == 0 ? Mode::UsageText : Mode::FlagError;
    }
    if (called(system, "runCaptured")) return Mode::Install;
    if (called(system, "extractDriversZip")) return Mode::ExtractOnly;
    if (printed(system, messages::kDryRunClosing)) return Mode::DryRun;
    return Mode::Unknown;
}

std::vector<std::string> wordsOf(const std::string& commandLine) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < commandLine.size()) {
        const std::size_t space = commandLine.find(' ', at);
        const std::size_t end = space == std::string::npos ? commandLine.size() : space;
        if (end > at) words.push_back(commandLine.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

std::optional<Mode> runNamed(const Vocabulary& vocabulary, const std::string& cell) {
    for (const auto& [name, run] : vocabulary.runs) {
        if (cell.rfind(name, 0) == 0) return run;
    }
    return std::nullopt;
}

std::vector<bool> archiveCases(const Vocabulary& vocabulary, const std::string& cell) {
    if (cell == vocabulary.withArchive) return {true};
    if (cell == vocabulary.withoutArchive) return {false};
    if (cell == vocabulary.eitherWay) return {true, false};
    return {};
}

TEST(GuideClaims, CommandLinesStartWhatTheTableSays) {
    for (std::size_t g = 0; g < guides().size(); ++g) {
        const Guide& guide = guides()[g];
        const Vocabulary& vocabulary = kVocabularies[g];
        const auto rows = tableRows(guide.text, vocabulary.commandTable);
        ASSERT_FALSE(rows.empty()) << guide.file << " has no table of command lines";
        bool xWithoutArchive = false;
        bool slashQuestionMark = false;
        for (const auto& row : rows) {
            ASSERT_EQ(row.size(), 4u) << guide.file << ": " << row.front();
            const std::vector<bool> archive = archiveCases(vocabulary, plainCell(row[1]));
            const std::optional<Mode> run = runNamed(vocabulary, plainCell(row[2]));
            EXPECT_FALSE(archive.empty()) << guide.file << ": no archive case in \"" << row[1] << "\"";
            EXPECT_TRUE(run.has_value()) << guide.file << ": no run named in \"" << row[2] << "\"";
            const int exitStatus = std::stoi(plainCell(row[3]));
            for (const std::string& command : codeSpans(row[0])) {
                if (command == "qiv.exe -x" && archive == std::vector<bool>{false}) xWithoutArchive = true;
                if (command == "qiv.exe /?") slashQuestionMark = true;
                for (const bool archivePresent : archive) {
                    FakeSystem system = readyDisc(archivePresent);
                    const int status = runProgram(wordsOf(command), system);
                    const char* archiveShown = archivePresent ? " with drivers.zip" : " without drivers.zip";
                    EXPECT_EQ(runSeen(system), run) << guide.file << ": " << command << archiveShown;
                    EXPECT_EQ(status, exitStatus) << guide.file << ": " << command << archiveShown;
                }
            }
        }
        // The two that users trip over stay in the table.
        EXPECT_TRUE(xWithoutArchive) << guide.file << " does not say what `qiv.exe -x` does without drivers.zip";
        EXPECT_TRUE(slashQuestionMark) << guide.file << " does not say what `qiv.exe /?` does";
    }
}

// The verdict line that an install prints for the utility's exit code.
std::string verdictFor(std::uint32_t exitCode) {
    FakeSystem system = readyDisc(false);
    system.childRun.exitCode = exitCode;
    runInstall(StartValues{kExe, kDisc, kArchive, false, system.utility}, system);
    const std::string_view verdictStart = "结果：";
    for (const std::string_view line : linesOf(system.out)) {
        if (line.rfind(verdictStart, 0) == 0) return std::string(line);
    }
    return {};
}

std::uint32_t codeIn(const std::string& cell, int base) {
    const std::string digits = plainCell(cell);
    const std::regex form = base == 16 ? std::regex("0x[0-9A-F]+") : std::regex("[0-9]+");
    EXPECT_TRUE(std::regex_match(digits, form)) << "not a code: \"" << digits << "\"";
    return static_cast<std::uint32_t>(std::stoull(digits, nullptr, base));
}

TEST(GuideClaims, ExitCodeTableShowsTheVerdictOfEachCode) {
    const std::array<std::string_view, 3> fixedVerdicts{messages::kVerdictInstalled, messages::kVerdictNoDeviceNeeded,
                                                         messages::kVerdictRestart};
    std::vector<std::vector<std::uint32_t>> codesByGuide;
    for (std::size_t g = 0; g < guides().size(); ++g) {
        const Guide& guide = guides()[g];
        const auto rows = tableRows(guide.text, kVocabularies[g].exitCodeTable);
        ASSERT_FALSE(rows.empty()) << guide.file << " has no table of exit codes";
        std::vector<std::uint32_t> codes;
        std::vector<bool> verdictShown(fixedVerdicts.size(), false);
        for (const auto& row : rows) {
            ASSERT_EQ(row.size(), 4u) << guide.file << ": " << row.front();
            const std::uint32_t code = codeIn(row[0], 10);
            EXPECT_EQ(codeIn(row[1], 16), code) << guide.file << ": " << row[0] << " and " << row[1] << " differ";
            codes.push_back(code);

            const std::string verdict = verdictFor(code);
            for (std::size_t v = 0; v < fixedVerdicts.size(); ++v) {
                const bool inRow = row[2].find(fixedVerdicts[v]) != std::string::npos;
                EXPECT_EQ(inRow, verdict == fixedVerdicts[v])
                    << guide.file << ": the row of " << code << " and the verdict " << fixedVerdicts[v];
                if (inRow) verdictShown[v] = true;
            }
            if (verdict.rfind(messages::kVerdictExitCode, 0) == 0) {
                // The row is found by what the verdict shows.
                const std::string shown = "退出码 " + std::to_string(code);
                EXPECT_NE(row[2].find(shown), std::string::npos) << guide.file << ": the row of " << code
                                                                 << " does not show \"" << shown << "\"";
            }
        }
        for (std::size_t v = 0; v < fixedVerdicts.size(); ++v) {
            EXPECT_TRUE(verdictShown[v]) << guide.file << "'s exit codes lack " << fixedVerdicts[v];
        }
        codesByGuide.push_back(codes);
    }
    EXPECT_EQ(codesByGuide.front(), codesByGuide.back()) << "the two guides list different exit codes";
}

// A code written in decimal beside its hex form, anywhere in a guide:
// "3758096971 (0xE000024B)", or the other way round.
TEST(GuideClaims, DecimalAndHexFormsOfACodeAgree) {
    const std::regex decimalThenHex(R"(\b([0-9]+)`? ?(?:\(|（)`?(0x[0-9A-Fa-f]+)`?(?:\)|）))");
    const std::regex hexThenDecimal(R"(\b(0x[0-9A-Fa-f]+)`? ?(?:\(|（|= ?)`?([0-9]+)\b)");
    for (const Guide& guide : guides()) {
        const std::string text = withSingleSpaces(guide.text);
        int pairs = 0;
        for (const auto& [form, decimalGroup] : {std::pair{&decimalThenHex, 1}, std::pair{&hexThenDecimal, 2}}) {
            for (auto match = std::sregex_iterator(text.begin(), text.end(), *form); match != std::sregex_iterator();
                 ++match) {
                const std::string decimal = (*match)[decimalGroup].str();
                const std::string hex = (*match)[3 - decimalGroup].str();
                EXPECT_EQ(std::stoull(decimal), std::stoull(hex, nullptr, 16)) << guide.file << ": " << match->str();
                ++pairs;
            }
        }
        EXPECT_GT(pairs, 0) << guide.file << " writes no code in both forms";
    }
}

void dryRunChecksNothing() {
    FakeSystem system;  // no utility, no archive, no package
    EXPECT_EQ(runProgram({"qiv.exe", "-n"}, system), 0);
    EXPECT_TRUE(printed(system, messages::kDryRunNoArchive + std::string("0") + messages::kDryRunPackageCount));
    EXPECT_TRUE(printed(system, messages::kDryRunWillRun + system.utility));
    EXPECT_TRUE(printed(system, messages::kDryRunClosing));
    EXPECT_FALSE(called(system, "pathExists " + system.utility));
}

void exitStatusIsAlwaysZero() {
    using Ending = void (*)(FakeSystem&);
    const Ending endings[] = {
        [](FakeSystem& system) { system.existingPaths = {system.utility}; },  // nothing to install
        [](FakeSystem& system) { system.existingPaths = {kArchive}; },         // no utility
        [](FakeSystem& system) {  // the prompt refused
            system.admin = false;
            system.relaunchStarts = false;
        },
        [](FakeSystem& system) { system.childRun.exitCode = 0xE000024B; },
        [](FakeSystem& system) { system.childRun = ChildRun{"", std::nullopt, Error("fork/exec: refused")}; },
        [](FakeSystem& system) { system.extraction.error = Error("zip: checksum error"); },
    };
    for (const Ending ending : endings) {
        FakeSystem system = readyDisc(true);
        system.infsByRoot.clear();
        system.infsByRoot[kFolder] = {"x\\x.inf"};
        ending(system);
        EXPECT_EQ(runProgram({"qiv.exe"}, system), 0) << system.out;
    }
}

void failedUnpackingKeepsItsFolderUnnamed() {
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
      "只要存在 `drivers.zip`，旁边散放的 `.inf` 文件一律不予理会。"},
     theArchiveWinsOverLooseInfs},
};

TEST(GuideClaims, SentencesHoldForTheProgram) {
    for (const Claim& claim : kClaims) {
        for (std::size_t g = 0; g < guides().size(); ++g) {
            EXPECT_NE(withSingleSpaces(guides()[g].text).find(claim.sentences[g]), std::string::npos)
                << guides()[g].file << " no longer says \"" << claim.sentences[g]
                << "\": update the check below it with the sentence";
        }
        SCOPED_TRACE(std::string(claim.sentences[0]));
        claim.check();
    }
}

}  // namespace
}  // namespace qiv::test
