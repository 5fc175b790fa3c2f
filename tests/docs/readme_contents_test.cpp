// README.md's contents list every section and subsection heading (## and
// ###, outside code blocks), in order, each linked to the anchor that the
// heading gets: a heading added, renamed or moved fails here until the
// list says so.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "docs/guide_text.hpp"

namespace qiv::test {
namespace {

// The anchor of a heading, as the Markdown renderer makes it: lower case,
// a space as '-', letters, digits, '-' and '_' kept, other ASCII dropped
// (the headings listed are ASCII; other bytes are kept as they are).
std::string anchorOf(std::string_view title) {
    std::string anchor;
    for (const char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ' ') {
            anchor += '-';
        } else if (std::isalnum(byte) || c == '-' || c == '_' || byte >= 0x80) {
            anchor += static_cast<char>(std::tolower(byte));
        }
    }
    return anchor;
}

// Each heading's line as the contents write it: "- [TITLE](#ANCHOR)",
// indented by two spaces for a subsection; a second heading of the same
// anchor gets "-1", and so on.
std::vector<std::string> expectedContents(std::string_view readme) {
    std::vector<std::string> lines;
    std::map<std::string, int> seen;
    bool inFence = false;
    for (const std::string_view line : linesOf(readme)) {
        if (line.substr(0, 3) == "```") inFence = !inFence;
        if (inFence) continue;
        const bool section = line.substr(0, 3) == "## ";
        const bool subsection = line.substr(0, 4) == "### ";
        if (!section && !subsection) continue;
        const std::string_view title = line.substr(section ? 3 : 4);
        std::string anchor = anchorOf(title);
        if (const int earlier = seen[anchor]++; earlier > 0) anchor += "-" + std::to_string(earlier);
        lines.push_back(std::string(subsection ? "  " : "") + "- [" + std::string(title) + "](#" + anchor + ")");
    }
    return lines;
}

// The list between "Contents:" and the first section.
std::vector<std::string> writtenContents(std::string_view readme) {
    std::vector<std::string> lines;
    bool inContents = false;
    for (const std::string_view line : linesOf(readme)) {
        if (line == "Contents:") {
            inContents = true;
            continue;
        }
        if (!inContents) continue;
        if (line.substr(0, 3) == "## ") break;
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}

TEST(ReadmeContents, ListEverySectionAndSubsectionInOrder) {
    const std::string readme = readSourceFile("README.md");
    const std::vector<std::string> written = writtenContents(readme);
    ASSERT_FALSE(written.empty()) << "README.md has no \"Contents:\" list before its first section";
    EXPECT_EQ(written, expectedContents(readme))
        << "README.md's \"Contents:\" list is not its ## and ### headings: give each heading its line, in order, "
           "as the second list shows";
}

}  // namespace
}  // namespace qiv::test
