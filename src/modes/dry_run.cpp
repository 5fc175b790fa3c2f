// The dry run: the plan of an install run, printed; nothing is changed.
#include "core/messages.hpp"
#include "core/path_text.hpp"
#include "modes/inf_listing.hpp"
#include "modes/modes.hpp"

namespace qiv {

void runDryRun(const StartValues& start, System& system) {
    system.print(messages::kDryRunProgramFolder + start.programFolder + "\n");
    if (start.archivePresent) {
        const std::int64_t count = system.countZipInfs(start.archivePath);
        system.print(messages::kDryRunArchiveFound + std::to_string(count) + messages::kDryRunArchivePlan + "\n");
        // The temporary directory does not exist in a dry run: a placeholder stands for it.
        system.print(messages::kDryRunWillRun + start.utilityPath + messages::kDryRunArchiveArguments + "\n");
    } else {
        const std::vector<std::string> infs = system.findInfs(start.programFolder);
        system.print(messages::kDryRunNoArchive + std::to_string(infs.size()) + messages::kDryRunPackageCount + "\n");
        const std::string pattern = joinPath({start.programFolder, "*.inf"});
        system.print(messages::kDryRunWillRun + start.utilityPath + messages::kDryRunFolderAddDriver + pattern +
                     messages::kDryRunFolderSwitches + "\n");
        printInfListing(infs, system);
    }
    system.print(std::string(messages::kDryRunClosing) + "\n");
}

}  // namespace qiv
