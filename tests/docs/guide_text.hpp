// The user guides as text: the two files, their lines and their tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qiv::test {

struct Guide {
    const char* file;
    std::string text;
};

// README.md, then README.zh-CN.md.
const std::vector<Guide>& guides();

// A file of the source tree, whole.
std::string readSourceFile(const std::string& relative);

std::vector<std::string_view> linesOf(std::string_view text);

// Every run of spaces and line feeds as one space, so that a sentence
// reads the same however the guide wraps it.
std::string withSingleSpaces(std::string_view text);

// The text of a table cell without the backticks and asterisks of its
// markup and without the spaces around it.
std::string plainCell(std::string_view cell);

// The body rows of the first table whose header row begins with
// `headerStart` (for example "| message | cause |"), each split into its
// cells (as written, markup and all). Empty when the guide has no such
// table.
std::vector<std::vector<std::string>> tableRows(std::string_view guide, std::string_view headerStart);

// The pieces of a cell written between backticks.
std::vector<std::string> codeSpans(std::string_view cell);

}  // namespace qiv::test
