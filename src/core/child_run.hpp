// What a run of a child process reports: its output, its exit code and
// what went wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace qiv {

struct ChildRun {
    // Standard output and standard error together, in the order written.
    std::string output;
    // The exit code, when the child ran to its end.
    std::optional<std::uint32_t> exitCode;
    // Start, wait or read failure; a start failure reads
    // "fork/exec PROGRAM: MESSAGE".
    std::optional<Error> error;
    // A stop came between the child's start and its first instruction: it
    // was ended before it ran, and nothing else is set.
    bool stoppedBeforeItRan = false;
};

}  // namespace qiv
