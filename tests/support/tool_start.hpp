// What the test tools read at their start: their arguments, split by the
// C runtime as a program's main would get them, and their current folder.
#pragma once

#include <string>
#include <vector>

namespace qiv::test {

// argv as the C runtime splits the command line (argv[0] included), in
// UTF-8.
std::vector<std::string> toolArguments();

std::string currentFolder();

}  // namespace qiv::test
