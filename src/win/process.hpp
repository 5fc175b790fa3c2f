// Running a child process with its output captured.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace qiv::win {

struct ChildRun {
    // Standard output and standard error together, in the order written.
    std::string output;
    // The exit code, when the child ran to its end.
    std::optional<std::uint32_t> exitCode;
    // Start, wait or read failure; a start failure reads
    // "fork/exec PROGRAM: MESSAGE".
    std::optional<Error> error;
};

// Starts `program` (no search along PATH) with the command line built
// from `arguments` (arguments[0] is the program's name as given), standard
// input from NUL, standard output and error on one pipe, only those
// handles inherited, the caller's environment, folder and console. Waits
// without a time limit and reads the pipe until it closes.
ChildRun runCaptured(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace qiv::win
