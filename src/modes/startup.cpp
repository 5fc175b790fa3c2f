// Start-up: flags, console, the program's location, the banner, the fixed
// paths and the choice of the run mode.
#include <string>

#include "core/flags.hpp"
#include "core/messages.hpp"
#include "core/path_text.hpp"
#include "core/version.hpp"
#include "modes/modes.hpp"

namespace qiv {
namespace {

enum class RunMode { ExtractOnly, DryRun, Install };

// Extract only wins over a dry run, but counts only with an archive present, since runExtractOnly
// does not check for one itself. With both flags and no archive the result is DryRun; with
// extractOnly alone and no archive it is Install.
RunMode chooseMode(const Flags& flags, bool archivePresent) {
    if (archivePresent && flags.extractOnly) return RunMode::ExtractOnly;
    if (flags.dryRun) return RunMode::DryRun;
    return RunMode::Install;
}

}  // namespace

int runProgram(const std::vector<std::string>& words, System& system) {
    const FlagParse parse = parseFlags(words);
    if (parse.outcome == FlagParse::Outcome::Exit) {
        system.printError(parse.errorText);
        return parse.exitStatus;
    }

    system.setupConsole();

    const Result<std::string> executable = system.executablePath();
    if (!executable) {
        system.print(std::string(messages::kNoProgramLocation) + " " + executable.error().message() + "\n");
        return 0;
    }

    StartValues start;
    start.executablePath = *executable;
    start.programFolder = directoryPart(start.executablePath);

    system.print(std::string(messages::kBannerVersion) + kVersion + "\n" + std::string(40, '=') + "\n");

    start.archivePath = joinPath({start.programFolder, "drivers.zip"});
    start.archivePresent = system.pathExists(start.archivePath);
    start.utilityPath = system.utilityPath();

    switch (chooseMode(parse.flags, start.archivePresent)) {
        case RunMode::ExtractOnly: runExtractOnly(start, system); break;
        case RunMode::DryRun: runDryRun(start, system); break;
        case RunMode::Install: runInstall(start, system); break;
    }
    // A mode that a Ctrl+C stopped has removed what it made and returned.
    return system.stopRequested() ? kInterruptedExitStatus : 0;
}

}  // namespace qiv
