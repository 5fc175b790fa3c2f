// The guides' table of command lines and their flag fine print, checked
// against the flag parser and the mode decision: what each command line
// starts, with and without drivers.zip, and with which exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/flags.hpp"
#include "docs/guide_runs.hpp"
#include "docs/guide_text.hpp"
#include "modes/modes.hpp"

namespace qiv::test {
namespace {

std::vector<bool> archiveCases(const Vocabulary& vocabulary, const std::string& cell) {
    if (cell == vocabulary.withArchive) return {true};
    if (cell == vocabulary.withoutArchive) return {false};
    if (cell == vocabulary.eitherWay) return {true, false};
    return {};
}

TEST(GuideCommandLines, StartWhatTheTableSays) {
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

// The example lines of the flag errors are what the parser prints for the
// command lines that the table of command lines gives as flag errors.
TEST(GuideCommandLines, FlagErrorExamplesAreWhatTheParserPrints) {
    for (std::size_t g = 0; g < guides().size(); ++g) {
        const Guide& guide = guides()[g];
        const Vocabulary& vocabulary = kVocabularies[g];
        std::vector<std::string> printedLines;
        for (const auto& row : tableRows(guide.text, vocabulary.commandTable)) {
            if (row.size() < 3 || runNamed(vocabulary, plainCell(row[2])) != Mode::FlagError) continue;
            for (const std::string& command : codeSpans(row[0])) {
                FakeSystem system;
                runProgram(wordsOf(command), system);
                printedLines.push_back(system.err.substr(0, system.err.find('\n')));
            }
        }
        const auto rows = tableRows(guide.text, vocabulary.flagErrorTable);
        ASSERT_FALSE(rows.empty()) << guide.file << " has no table of flag errors";
        for (const auto& row : rows) {
            const std::string example = plainCell(row.front());
            EXPECT_TRUE(std::find(printedLines.begin(), printedLines.end(), example) != printedLines.end())
                << guide.file << ": no command line of its table prints \"" << example << "\"";
        }
    }
}

// "-n, --n or -n=false (values `1 t T ...` and `0 f F ...`)": --n sets the
// flag, -n=false clears it, each value of the first list sets it and each
// of the second clears it.
TEST(GuideCommandLines, FlagSpellingsAndValuesAreTheParsers) {
    for (const Guide& guide : guides()) {
        const std::string text = withSingleSpaces(guide.text);
        const std::size_t sentence = text.find("`--n`");
        ASSERT_NE(sentence, std::string::npos) << guide.file << " does not say how flags are written";
        const std::vector<std::string> spans = codeSpans(std::string_view(text).substr(sentence, 300));
        ASSERT_GE(spans.size(), 4u) << guide.file;
        EXPECT_EQ(spans[0], "--n") << guide.file;
        EXPECT_EQ(spans[1], "-n=false") << guide.file;
        EXPECT_TRUE(parseFlags({"qiv.exe", spans[0]}).flags.dryRun) << guide.file;
        EXPECT_FALSE(parseFlags({"qiv.exe", "-n", spans[1]}).flags.dryRun) << guide.file;
        for (std::size_t list = 0; list < 2; ++list) {
            const bool setsTheFlag = list == 0;
            for (const std::string& value : wordsOf(spans[2 + list])) {
                const FlagParse parse = parseFlags({"qiv.exe", "-n=" + value});
                EXPECT_EQ(parse.outcome, FlagParse::Outcome::Run) << guide.file << ": -n=" << value;
                EXPECT_EQ(parse.flags.dryRun, setsTheFlag) << guide.file << ": -n=" << value;
            }
        }
    }
}

}  // namespace
}  // namespace qiv::test
