// Windows command lines: building one from arguments, and splitting one
// the way the C runtime does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qiv {

// One argument written so that the usual Windows splitting gives it back.
std::string quoteArgument(std::string_view argument);

// The arguments, each quoted, separated by single spaces.
std::string buildCommandLine(const std::vector<std::string>& arguments);

// Splits a command line into words by the C runtime's rules: the first
// word (the program name) ends at whitespace or is quoted without escapes;
// the others follow the backslash and double-quote rules.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

}  // namespace qiv
