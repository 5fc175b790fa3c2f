// The two user guides, README.md (English) and README.zh-CN.md (Chinese),
// name every text that the program shows. The texts come from the
// program's own constants, so a message cannot change, nor a new one
// appear, without both guides.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.hpp"
#include "core/zip_reader.hpp"
#include "docs/guide_text.hpp"

namespace qiv::test {
namespace {

// A guide writes a message on a line of its own: without the line feeds
// that the program prints around it.
std::string_view withoutLineFeeds(std::string_view text) {
    while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return text;
}

// True when one line holds the pieces in this order, with anything (the
// number, path or error of an example) between them.
bool lineHoldsInOrder(std::string_view guide, const std::vector<std::string_view>& pieces) {
    for (const std::string_view line : linesOf(guide)) {
        std::size_t at = 0;
        bool found = true;
        for (const std::string_view piece : pieces) {
            at = line.find(withoutLineFeeds(piece), at);
            if (at == std::string_view::npos) {
                found = false;
                break;
            }
            at += withoutLineFeeds(piece).size();
        }
        if (found) return true;
    }
    return false;
}

TEST(Guides, NameEveryMessageOfTheProgram) {
    for (const Guide& guide : guides()) {
        for (const messages::Message& message : messages::kAll) {
            EXPECT_NE(guide.text.find(withoutLineFeeds(message.text)), std::string::npos)
                << guide.file << " lacks " << message.name << ": \"" << message.text << "\"";
        }
    }
}

// The reasons that follow an extraction failure, from the archive reader.
TEST(Guides, NameTheArchiveReadersErrors) {
    for (const Guide& guide : guides()) {
        for (const std::string_view error : {kZipNotValid, kZipUnsupportedMethod, kZipChecksum, kUnexpectedEof}) {
            EXPECT_NE(guide.text.find(error), std::string::npos) << guide.file << " lacks \"" << error << "\"";
        }
    }
}

// A line that the program prints in pieces shows in the guides as one line
// with its pieces in order, so that the example reads as on the screen.
TEST(Guides, ShowPiecedLinesWhole) {
    using namespace messages;
    const std::vector<std::vector<std::string_view>> lines{
        {kDryRunArchiveFound, kDryRunArchivePlan},
        {kDryRunWillRun, kDryRunArchiveArguments},
        {kDryRunNoArchive, kDryRunPackageCount},
        {kDryRunWillRun, kDryRunFolderAddDriver, kDryRunFolderSwitches},
        {kExtractOnlyExtracted, kExtractOnlyFilesTo},
        {kExtractOnlyPackages, kExtractOnlyPackagesEnd},
        {kExtracted, kExtractedFiles, kExtractedPackages},
        {kFolderPackagesFound, kFolderPackages},
        {kWindowsTooOld, kWindowsTooOldReason},
        {kVerdictExitCode, kVerdictCheckOutput},
        {kInvalidBooleanValue, kInvalidBooleanFor, kInvalidBooleanReason},
        {kFailedToFind, kProcedureIn},
    };
    for (const Guide& guide : guides()) {
        for (const auto& pieces : lines) {
            std::string shown;
            for (const std::string_view piece : pieces) shown += std::string(piece) + "…";
            EXPECT_TRUE(lineHoldsInOrder(guide.text, pieces)) << guide.file << " has no line " << shown;
        }
    }
}

TEST(Guides, LinkEachOtherAndShowTheRun) {
    const std::string& english = guides()[0].text;
    const std::string& chinese = guides()[1].text;
    // The Chinese guide is linked before the English text begins.
    const std::size_t link = english.find("(README.zh-CN.md)");
    ASSERT_NE(link, std::string::npos);
    EXPECT_LT(link, english.find("## For users"));
    EXPECT_LT(std::count(english.begin(), english.begin() + static_cast<std::ptrdiff_t>(link), '\n'), 5)
        << "the link to the Chinese guide is not among README.md's first lines";
    EXPECT_NE(chinese.find("(README.md)"), std::string::npos);

    for (const Guide& guide : guides()) {
        EXPECT_NE(guide.text.find("](docs/run.png)"), std::string::npos) << guide.file << " does not show docs/run.png";
    }
    const std::string picture = readSourceFile("docs/run.png");
    EXPECT_EQ(picture.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

// The release puts the guides beside qiv.exe under these names
// (scripts/guide-texts), and the guides send the user to them: the old
// Windows line's "使用说明" is the Chinese one.
TEST(Guides, NameTheFilesThatTheReleaseCarriesThemIn) {
    const std::string script = readSourceFile("scripts/guide-texts");
    for (const std::string name : {"README.txt", "使用说明.txt"}) {
        EXPECT_NE(script.find("\"$out/" + name + "\""), std::string::npos) << "the release writes no " << name;
        for (const Guide& guide : guides()) {
            EXPECT_NE(guide.text.find("`" + name + "`"), std::string::npos) << guide.file << " does not name " << name;
        }
    }
    EXPECT_NE(std::string(messages::kExtractFirst).find("使用说明"), std::string::npos);
}

}  // namespace
}  // namespace qiv::test
