// Extract only: unpack the archive, list its packages, keep the folder.
#include "modes/inf_listing.hpp"
#include "modes/modes.hpp"

namespace qiv {

void runExtractOnly(const StartValues& start, System& system) {
    const ExtractionResult extraction = system.extractDriversZip(start.archivePath);
    if (extraction.error) {
        // The folder, if any, stays for inspection; its path is not shown.
        system.print("解压失败: " + extraction.error->message() + "\n");
        return;
    }
    const std::vector<std::string> infs = system.findInfs(extraction.temporaryDirectory);
    system.print("[extract-only] 解压 " + std::to_string(extraction.filesWritten) + " 个文件到 " +
                 extraction.temporaryDirectory + "\n");
    system.print("[extract-only] 驱动包 " + std::to_string(infs.size()) + " 个:\n");
    printInfListing(infs, system);
    system.print("[extract-only] 临时目录保留供检查，可手动删除。\n");
}

}  // namespace qiv
