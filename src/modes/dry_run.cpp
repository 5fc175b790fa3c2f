// The dry run: the plan of an install run, printed; nothing is changed.
#include "core/path_text.hpp"
#include "modes/inf_listing.hpp"
#include "modes/modes.hpp"

namespace qiv {

void runDryRun(const StartValues& start, System& system) {
    system.print("[dry-run] 程序目录: " + start.programDirectory + "\n");
    if (start.archivePresent) {
        const std::int64_t count = system.countZipInfs(start.archivePath);
        system.print("[dry-run] 检测到 drivers.zip（" + std::to_string(count) + " 个驱动包），将解压到临时目录后安装\n");
        // The temporary directory does not exist in a dry run: a placeholder stands for it.
        system.print("[dry-run] 将执行: " + start.utilityPath + " /add-driver <临时目录>\\*.inf /subdirs /install\n");
    } else {
        const std::vector<std::string> infs = system.findInfs(start.programDirectory);
        system.print("[dry-run] 无 drivers.zip，使用明文目录（" + std::to_string(infs.size()) + " 个驱动包）\n");
        const std::string pattern = joinPath({start.programDirectory, "*.inf"});
        system.print("[dry-run] 将执行: " + start.utilityPath + " /add-driver \"" + pattern + "\" /subdirs /install\n");
        printInfListing(infs, system);
    }
    system.print("\n[dry-run] 未提权、未解压、未实际执行。\n");
}

}  // namespace qiv
