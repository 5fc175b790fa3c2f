// The lines the user sees, as the tests expect them byte for byte: written
// out here once instead of taken from the program, so that a changed
// message fails the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/version.hpp"

namespace qiv::test {

// The fixed text stays written out; the version is the build's.
inline const std::string kBanner =
    "virtio 驱动安装 v" + std::string(kVersion) + "\n========================================\n";
inline const std::string kKeyPrompt = "\n按任意键退出...\n";

inline const std::string kNoInfs =
    "未发现任何 .inf 驱动文件（明文目录与压缩包均无）。\n"
    "请确认本程序位于驱动光盘（或驱动文件夹）的根目录。\n";
inline const std::string kNoUtility = "未找到系统工具 pnputil.exe，无法继续。\n";
// What a Windows older than 10 1607 gets instead of the rights request.
inline std::string tooOldWindows(std::uint32_t build) {
    return "此 Windows 版本过旧（内部版本 " + std::to_string(build) +
           "）：pnputil.exe 从 Windows 10 1607（内部版本 14393）起才支持批量安装驱动。\n"
           "请先用 qiv.exe -x 解压，再按使用说明手动安装。\n";
}
inline const std::string kRequest = "需要管理员权限，正在请求（请在 UAC 弹窗中确认）...\n";
inline const std::string kRefused = "未获得管理员权限（UAC 被取消），无法安装。\n";
inline const std::string kAnnounce = "检测到 drivers.zip，正在解压到临时目录...\n";
inline const std::string kEmptyArchive = "压缩包内无驱动文件，未执行安装。\n";
inline const std::string kNotice = "正在提交并安装（系统将自动匹配当前版本）...\n\n";
inline const std::string kCleaned = "已清理临时解压文件。\n";

inline const std::string kDryRunClosing = "\n[dry-run] 未提权、未解压、未实际执行。\n";
inline const std::string kExtractClosing = "[extract-only] 临时目录保留供检查，可手动删除。\n";

// The utility where the system keeps it (Wine's system directory).
inline const std::string kSystemUtility = "C:\\windows\\system32\\pnputil.exe";

// The verdict line for an exit code of the utility.
inline std::string verdictFor(std::int64_t code) {
    if (code == 0) return "结果：安装完成。若设备管理器中仍有未识别设备，请重启一次。\n";
    if (code == 259) return "结果：驱动已提交到系统驱动仓库；未发现需要新装的设备（可能此前已装好）。\n";
    if (code == 3010) return "结果：安装完成，需要重启计算机后生效。\n";
    return "结果：pnputil 退出码 " + std::to_string(code) + "，请检查上方输出确认是否成功。\n";
}

// The usage text for a program name, as -h and a flag error print it.
inline std::string usage(const std::string& program) {
    return "Usage of " + program +
           ":\n"
           "  -n\t干跑：不提权不解压不执行，仅打印计划\n"
           "  -x\t只解压 drivers.zip 并列出内容，不提权不安装（调试用）\n";
}

// The utility's arguments for a pattern: the one call of an install.
inline std::vector<std::string> utilityArguments(const std::string& pattern) {
    return {kSystemUtility, "/add-driver", pattern, "/subdirs", "/install"};
}

}  // namespace qiv::test
