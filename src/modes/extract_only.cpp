// Extract only: unpack the archive, list its packages, keep the folder.
#include "core/messages.hpp"
#include "modes/extracted_folder.hpp"
#include "modes/inf_listing.hpp"
#include "modes/modes.hpp"

namespace qiv {

void runExtractOnly(const StartValues& start, System& system) {
    // The folder is left to the user, so it keeps the system's default
    // security; it is held until this mode returns. A Ctrl+C during the
    // extraction leaves no folder; after it, the folder is whole and stays.
    // False when a Ctrl+C is already ending the run: then no folder is made.
    if (!system.handleInterrupts(Interrupts::StopTheWork)) return;
    ExtractionResult extraction = system.extractDriversZip(start.archivePath, FolderSecurity::SystemDefault);
    if (!carryOnAfterExtraction(system, extraction, Interrupts::EndTheRun)) return;
    if (extraction.error) {
        // The folder, if any, stays for inspection; its path is not shown.
        system.print(std::string(messages::kExtractOnlyFailed) + " " + extraction.error->message() + "\n");
        return;
    }
    const std::vector<std::string> infs = system.findInfs(extraction.folder->path());
    system.print(messages::kExtractOnlyExtracted + std::to_string(extraction.filesWritten) +
                 messages::kExtractOnlyFilesTo + extraction.folder->path() + "\n");
    system.print(
        messages::kExtractOnlyPackages + std::to_string(infs.size()) + messages::kExtractOnlyPackagesEnd + "\n");
    printInfListing(infs, system);
    system.print(std::string(messages::kExtractOnlyFolderKept) + "\n");
}

}  // namespace qiv
