// Running a child process with its output captured.
#pragma once

#include <string>
#include <vector>

#include "core/child_run.hpp"

namespace qiv::win {

// Starts `program` (no search along PATH) with the command line built
// from `arguments` (arguments[0] is the program's name as given), standard
// input from NUL, standard output and error on one pipe, only those
// handles inherited, the caller's environment, folder and console. Waits
// without a time limit and reads the pipe until it closes.
ChildRun runCaptured(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace qiv::win
