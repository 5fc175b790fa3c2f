// Start-up and the three run modes. The modes do all of the printing.
#pragma once

#include <string>
#include <vector>

#include "modes/system.hpp"

namespace qiv {

// The values worked out at start, passed down unchanged.
struct StartValues {
    std::string executablePath;
    std::string programFolder;
    std::string archivePath;
    bool archivePresent = false;
    std::string utilityPath;
};

// The whole program: flags, console, banner, paths and one run mode.
// Returns the process exit status.
int runProgram(const std::vector<std::string>& words, System& system);

void runDryRun(const StartValues& start, System& system);
void runExtractOnly(const StartValues& start, System& system);
void runInstall(const StartValues& start, System& system);

}  // namespace qiv
