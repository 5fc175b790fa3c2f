// The install run: check that there is something to install and a tool to
// install it with, obtain administrator rights, take the packages from the
// archive or the plain folder, run the utility once over all of them and
// turn its exit code into one verdict line.
#include <cstdint>
#include <string>
#include <vector>

#include "core/gbk.hpp"
#include "core/path_text.hpp"
#include "modes/modes.hpp"

namespace qiv {
namespace {

constexpr std::uint32_t kNoMoreItems = 259;             // ERROR_NO_MORE_ITEMS
constexpr std::uint32_t kSuccessRebootRequired = 3010;  // ERROR_SUCCESS_REBOOT_REQUIRED

constexpr const char* kRightsRefused = "未获得管理员权限（UAC 被取消），无法安装。";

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

RunOutcome outcomeOf(const win::ChildRun& run) {
    if (run.exitCode.has_value() && *run.exitCode != 0) {
        return {false, static_cast<std::int64_t>(*run.exitCode)};
    }
    if (run.error.has_value()) return {true, 0};
    if (!run.exitCode.has_value()) return {false, -1};
    return {false, 0};
}

void printVerdict(System& system, std::int64_t exitCode) {
    if (exitCode == 0) {
        printLine(system, "结果：安装完成。若设备管理器中仍有未识别设备，请重启一次。");
    } else if (exitCode == kNoMoreItems) {
        printLine(system, "结果：驱动已提交到系统驱动仓库；未发现需要新装的设备（可能此前已装好）。");
    } else if (exitCode == kSuccessRebootRequired) {
        printLine(system, "结果：安装完成，需要重启计算机后生效。");
    } else {
        system.print("结果：pnputil 退出码 " + std::to_string(exitCode) +
                     "，请检查上方输出确认是否成功。\n");
    }
}

// True when the run may go on elevated; otherwise the run has ended.
bool obtainRights(const StartValues& start, System& system) {
    if (system.isAdmin()) return true;
    // A copy that was relaunched and still lacks the rights would only ask
    // again, and its own copy after it, without end.
    if (system.isRelaunchedCopy()) {
        printLine(system, kRightsRefused);
        system.pause();
        return false;
    }
    printLine(system, "需要管理员权限，正在请求（请在 UAC 弹窗中确认）...");
    if (system.relaunchElevated(start.executablePath)) return false;  // the copy carries on
    printLine(system, kRightsRefused);
    system.pause();
    return false;
}

}  // namespace

void runInstall(const StartValues& start, System& system) {
    if (!start.archivePresent && system.findInfs(start.programDirectory).empty()) {
        printLine(system, "未发现任何 .inf 驱动文件（明文目录与压缩包均无）。");
        printLine(system, "请确认本程序位于驱动光盘（或驱动文件夹）的根目录。");
        system.pause();
        return;
    }

    if (!system.pathExists(start.utilityPath)) {
        printLine(system, "未找到系统工具 pnputil.exe，无法继续。");
        system.pause();
        return;
    }

    if (!obtainRights(start, system)) return;

    std::string installDirectory;
    std::string temporaryDirectory;  // set only when the packages come from the archive
    if (start.archivePresent) {
        system.print("检测到 drivers.zip，正在解压到临时目录...\n");
        const ExtractionResult extraction = system.extractDriversZip(start.archivePath);
        if (extraction.error.has_value()) {
            // What extraction left behind stays for the user to inspect.
            printLineWithError(system, "解压驱动包失败:", *extraction.error);
            system.pause();
            return;
        }
        const std::size_t packages = system.findInfs(extraction.temporaryDirectory).size();
        system.print("已解压 " + std::to_string(extraction.filesWritten) + " 个文件（" +
                     std::to_string(packages) + " 个驱动包）。\n");
        if (packages == 0) {
            printLine(system, "压缩包内无驱动文件，未执行安装。");
            system.removeTree(extraction.temporaryDirectory);
            system.pause();
            return;
        }
        installDirectory = extraction.temporaryDirectory;
        temporaryDirectory = extraction.temporaryDirectory;
    } else {
        const std::size_t packages = system.findInfs(start.programDirectory).size();
        system.print("发现 " + std::to_string(packages) + " 个明文驱动包。\n");
        installDirectory = start.programDirectory;
    }

    printLine(system, "正在提交并安装（系统将自动匹配当前版本）...");
    system.print("\n");

    // All packages in one call: the pattern with /subdirs covers the tree.
    const std::string pattern = joinPath({installDirectory, "*.inf"});
    const win::ChildRun run = system.runCaptured(
        start.utilityPath, {start.utilityPath, "/add-driver", pattern, "/subdirs", "/install"});

    // The output comes first, also when there is none or the start failed.
    printLine(system, decodeConsole(run.output));

    const RunOutcome outcome = outcomeOf(run);
    if (outcome.failed) {
        printLineWithError(system, "执行 pnputil 失败:", *run.error);
        if (!temporaryDirectory.empty()) system.removeTree(temporaryDirectory);
        system.pause();
        return;
    }

    printVerdict(system, outcome.exitCode);

    if (!temporaryDirectory.empty()) {
        system.removeTree(temporaryDirectory);  // best effort: the line follows in any case
        printLine(system, "已清理临时解压文件。");
    }
    system.pause();
}

}  // namespace qiv
