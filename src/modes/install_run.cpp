// The install run: check that there is something to install and a tool to
// install it with, obtain administrator rights, take the packages from the
// archive or the plain folder, run the utility once over all of them and
// turn its exit code into one verdict line.
#include <cstdint>
#include <string>
#include <vector>

#include "core/gbk.hpp"
#include "core/messages.hpp"
#include "core/path_text.hpp"
#include "modes/extracted_folder.hpp"
#include "modes/modes.hpp"

namespace qiv {
namespace {

constexpr std::uint32_t kNoMoreItems = 259;             // ERROR_NO_MORE_ITEMS
constexpr std::uint32_t kSuccessRebootRequired = 3010;  // ERROR_SUCCESS_REBOOT_REQUIRED
// Windows 10 1607: the first release whose utility takes /add-driver,
// /subdirs and /install. An older one prints its usage, installs nothing,
// and its exit code says nothing reliable about that.
constexpr std::uint32_t kFirstBuildWithAddDriver = 14393;

void printLine(System& system, const std::string& text) { system.print(text + "\n"); }

void printLineWithError(System& system, const std::string& text, const Error& error) {
    system.print(text + " " + error.message() + "\n");
}

// What the verdict reads of the run: the utility's exit code as its
// unsigned 32-bit value, 0 for a clean run, -1 for a run that reports
// neither an error nor a process status; or a failure to run at all.
struct RunOutcome {
    bool failed = false;
    std::int64_t exitCode = 0;
};

RunOutcome outcomeOf(const ChildRun& run) {
    if (run.exitCode.has_value() && *run.exitCode != 0) {
        return {false, static_cast<std::int64_t>(*run.exitCode)};
    }
    if (run.error.has_value()) return {true, 0};
    if (!run.exitCode.has_value()) return {false, -1};
    return {false, 0};
}

void printVerdict(System& system, std::int64_t exitCode) {
    if (exitCode == 0) {
        printLine(system, messages::kVerdictInstalled);
    } else if (exitCode == kNoMoreItems) {
        printLine(system, messages::kVerdictNoDeviceNeeded);
    } else if (exitCode == kSuccessRebootRequired) {
        printLine(system, messages::kVerdictRestart);
    } else {
        system.print(messages::kVerdictExitCode + std::to_string(exitCode) + messages::kVerdictCheckOutput + "\n");
    }
}

// The key prompt, the last step of a run. None when a Ctrl+C has already
// stopped the work or is ending the run: the run ends as an interrupted one.
void awaitTheKey(System& system) {
    if (system.handleInterrupts(Interrupts::AwaitTheKey)) system.pause();
}

// True when the run may go on elevated; otherwise the run has ended.
bool obtainRights(const StartValues& start, System& system) {
    if (system.isAdmin()) return true;
    // A copy that was relaunched and still lacks the rights would only ask
    // again, and its own copy after it, without end.
    if (system.isRelaunchedCopy()) {
        printLine(system, messages::kRightsRefused);
        awaitTheKey(system);
        return false;
    }
    printLine(system, messages::kRightsRequest);
    if (system.relaunchElevated(start.executablePath)) return false;  // the copy carries on
    printLine(system, messages::kRightsRefused);
    awaitTheKey(system);
    return false;
}

}  // namespace

void runInstall(const StartValues& start, System& system) {
    if (!start.archivePresent && system.findInfs(start.programFolder).empty()) {
        printLine(system, messages::kNoInfFound);
        printLine(system, messages::kPlaceAtDiscRoot);
        awaitTheKey(system);
        return;
    }

    if (!system.pathExists(start.utilityPath)) {
        printLine(system, messages::kNoUtility);
        awaitTheKey(system);
        return;
    }

    // Before the rights: on an older Windows nothing could be installed, so
    // there is nothing to ask them for, elevated or not.
    const std::uint32_t build = system.windowsBuild();
    if (build < kFirstBuildWithAddDriver) {
        system.print(messages::kWindowsTooOld + std::to_string(build) + messages::kWindowsTooOldReason + "\n");
        printLine(system, messages::kExtractFirst);
        awaitTheKey(system);
        return;
    }

    if (!obtainRights(start, system)) return;

    std::string installFolder;
    ExtractionResult extraction;  // its folder only when the packages come from the archive
    if (start.archivePresent) {
        printLine(system, messages::kExtracting);
        // From here until the utility starts, a Ctrl+C leaves nothing of
        // the folder behind. False when one is already ending the run: then
        // no folder is made.
        if (!system.handleInterrupts(Interrupts::StopTheWork)) return;
        // The elevated utility installs whatever lies in the folder: only
        // administrators may change it.
        extraction = system.extractDriversZip(start.archivePath, FolderSecurity::AdministratorsOnly);
        if (extraction.error.has_value()) {
            if (!carryOnAfterExtraction(system, extraction, Interrupts::EndTheRun)) return;
            // What extraction left behind stays for the user to inspect.
            extraction.folder.reset();
            printLineWithError(system, messages::kExtractionFailed, *extraction.error);
            awaitTheKey(system);
            return;
        }
        const std::size_t packages = system.findInfs(extraction.folder->path()).size();
        if (!carryOnAfterExtraction(system, extraction, Interrupts::StopTheWork)) return;
        system.print(messages::kExtracted + std::to_string(extraction.filesWritten) + messages::kExtractedFiles +
                     std::to_string(packages) + messages::kExtractedPackages + "\n");
        if (packages == 0) {
            printLine(system, messages::kArchiveWithoutInf);
            removeExtracted(system, extraction);
            awaitTheKey(system);
            return;
        }
        // The folder's own path, which no link of the user's lies on.
        installFolder = extraction.folder->path();
    } else {
        const std::size_t packages = system.findInfs(start.programFolder).size();
        system.print(messages::kFolderPackagesFound + std::to_string(packages) + messages::kFolderPackages + "\n");
        installFolder = start.programFolder;
    }

    // Until the utility exists, a Ctrl+C stops the run as before it (also
    // from the plain folder: the utility is not started then); once it
    // exists, the runner leaves Ctrl+C to it, and the run reads its exit
    // code and cleans up as after any ending.
    if (!carryOnAfterExtraction(system, extraction, Interrupts::StopTheWork)) return;
    printLine(system, messages::kInstalling);
    system.print("\n");

    // All packages in one call: the pattern with /subdirs covers the tree.
    const std::string pattern = joinPath({installFolder, "*.inf"});
    const ChildRun run =
        system.runCaptured(start.utilityPath, {start.utilityPath, "/add-driver", pattern, "/subdirs", "/install"});
    if (run.stoppedBeforeItRan) {
        removeExtracted(system, extraction);
        return;
    }

    // The output comes first, also when there is none or the start failed.
    printLine(system, decodeConsole(run.output));

    const RunOutcome outcome = outcomeOf(run);
    if (outcome.failed) {
        printLineWithError(system, messages::kUtilityFailed, *run.error);
        removeExtracted(system, extraction);
        awaitTheKey(system);
        return;
    }

    printVerdict(system, outcome.exitCode);

    if (extraction.folder != nullptr) {
        removeExtracted(system, extraction);  // best effort: the line follows in any case
        printLine(system, messages::kCleanedUp);
    }
    // Straight from the utility's moment to the prompt's: a Ctrl+C meant
    // for the utility and delivered late cannot end the run on the way.
    awaitTheKey(system);
}

}  // namespace qiv
