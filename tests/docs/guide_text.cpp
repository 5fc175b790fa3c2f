/*
 * Loads the two guides from the source tree and cuts their Markdown into lines, table cells and
 * code spans. tableRows finds a header among the lines of linesOf and has cellsOf split the body
 * rows; the cells keep their markup, which plainCell strips and codeSpans reads. The views from
 * linesOf point into the text given to them, so that text must outlive them, while the cells and
 * spans are copies.
 */
#include "docs/guide_text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace qiv::test {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string> cellsOf(std::string_view row) {
    row = trimmed(row);
    if (!row.empty() && row.front() == '|') row.remove_prefix(1);
    if (!row.empty() && row.back() == '|') row.remove_suffix(1);
    std::vector<std::string> cells;
    while (true) {
        // Each bar splits, even one between backticks. "| a | b |" has lost its outer bars by now
        // and gives "a" and "b"; an empty row gives one empty cell.
        const std::size_t bar = row.find('|');
        cells.emplace_back(trimmed(row.substr(0, bar)));
        if (bar == std::string_view::npos) break;
        row.remove_prefix(bar + 1);
    }
    return cells;
}

bool isTableRow(std::string_view line) { return trimmed(line).rfind('|', 0) == 0; }

}  // namespace

std::string readSourceFile(const std::string& relative) {
    std::ifstream in(std::string(QIV_SOURCE_DIR) + "/" + relative, std::ios::binary);
    // The test goes on after this failure, with an empty text.
    EXPECT_TRUE(in.good()) << "cannot read " << relative;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<Guide>& guides() {
    // Read on the first call and kept for the whole run. Tests pair kVocabularies with this list
    // by index, so the order matters.
    static const std::vector<Guide> all{{"README.md", readSourceFile("README.md")},
                                        {"README.zh-CN.md", readSourceFile("README.zh-CN.md")}};
    return all;
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    // A final line feed adds no empty line: "a\nb\n" gives "a" and "b".
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string withSingleSpaces(std::string_view text) {
    std::string out;
    bool inSpace = false;
    for (const char c : text) {
        if (isSpace(c)) {
            inSpace = true;
            continue;
        }
        // The space waits for the next visible character, so none is left at either end: " a \n b
        // " becomes "a b".
        if (inSpace && !out.empty()) out += ' ';
        inSpace = false;
        out += c;
    }
    return out;
}

std::string plainCell(std::string_view cell) {
    std::string out;
    for (const char c : cell) {
        if (c != '`' && c != '*') out += c;
    }
    return std::string(trimmed(out));
}

std::vector<std::vector<std::string>> tableRows(std::string_view guide, std::string_view headerStart) {
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string_view> lines = linesOf(guide);
    for (std::size_t header = 0; header < lines.size(); ++header) {
        // The header must start in the first column; body rows may be indented.
        if (lines[header].rfind(headerStart, 0) != 0) continue;
        // The header, the row of dashes, then the body up to the first line
        // that is no table row.
        for (std::size_t body = header + 2; body < lines.size() && isTableRow(lines[body]); ++body) {
            rows.push_back(cellsOf(lines[body]));
        }
        break;
    }
    return rows;
}

std::vector<std::string> codeSpans(std::string_view cell) {
    std::vector<std::string> spans;
    while (true) {
        const std::size_t open = cell.find('`');
        if (open == std::string_view::npos) break;
        const std::size_t close = cell.find('`', open + 1);
        // A backtick without a partner ends the search, and the spans found so far stand.
        if (close == std::string_view::npos) break;
        spans.emplace_back(cell.substr(open + 1, close - open - 1));
        cell.remove_prefix(close + 1);
    }
    return spans;
}

}  // namespace qiv::test
