// Every fixed text that the program shows its user, in one list: the
// banner, the window title, the key prompt, the flag help and flag errors,
// the failure line of a system library, and every line of the run modes.
// The user guides are checked against this list, so a message cannot
// change without the guides that explain it.
//
// A line with a number, a path or an error in it is split into the fixed
// pieces around them, in the order they are printed. No piece ends in a
// line feed: the printing code adds it. Pieces that are printed with a
// leading line feed (the key prompt, the dry run's closing line) keep it,
// so that the bytes written are exactly these.
#pragma once

#include <array>
#include <string_view>

namespace qiv::messages {

// X(name, text) for every message; the constants and the list below are
// made from it.
// clang-format off
#define QIV_MESSAGES(X)                                                                           \
    /* Start-up and the console. */                                                               \
    X(kWindowTitle, "virtio 驱动安装")                                                            \
    X(kBannerVersion, "virtio 驱动安装 v")               /* the version, a line of 40 '=' */     \
    X(kKeyPrompt, "\n按任意键退出...")                                                            \
    X(kNoProgramLocation, "无法确定程序位置:")           /* " ", the error */                     \
                                                                                                  \
    /* The flags: help texts, usage and errors (on standard error). */                            \
    X(kDryRunFlagHelp, "干跑：不提权不解压不执行，仅打印计划")                                      \
    X(kExtractOnlyFlagHelp, "只解压 drivers.zip 并列出内容，不提权不安装（调试用）")              \
    X(kUsageOf, "Usage of ")                             /* the program name, ":" */             \
    X(kFlagNotDefined, "flag provided but not defined: -") /* the name */                         \
    X(kInvalidBooleanValue, "invalid boolean value ")    /* the quoted value */                  \
    X(kInvalidBooleanFor, " for -")                      /* the name */                          \
    X(kInvalidBooleanReason, ": parse error")                                                     \
    X(kBadFlagSyntax, "bad flag syntax: ")               /* the word */                          \
                                                                                                  \
    /* A system library or function that cannot be bound (on standard error). */                 \
    X(kFailedToLoad, "Failed to load ")                  /* the library, ": ", the system's text */ \
    X(kFailedToFind, "Failed to find ")                  /* the function */                      \
    X(kProcedureIn, " procedure in ")                    /* the library, ": ", the system's text */ \
                                                                                                  \
    /* The dry run. */                                                                            \
    X(kDryRunProgramFolder, "[dry-run] 程序目录: ")        /* the folder */                        \
    X(kDryRunArchiveFound, "[dry-run] 检测到 drivers.zip（") /* the count */                       \
    X(kDryRunArchivePlan, " 个驱动包），将解压到临时目录后安装")                                  \
    X(kDryRunWillRun, "[dry-run] 将执行: ")                /* the utility */                       \
    X(kDryRunArchiveArguments, " /add-driver <临时目录>\\*.inf /subdirs /install")               \
    X(kDryRunNoArchive, "[dry-run] 无 drivers.zip，使用明文目录（") /* the count */                \
    X(kDryRunPackageCount, " 个驱动包）")                                                         \
    X(kDryRunFolderAddDriver, " /add-driver \"")         /* the pattern */                       \
    X(kDryRunFolderSwitches, "\" /subdirs /install")                                              \
    X(kDryRunClosing, "\n[dry-run] 未提权、未解压、未实际执行。")                                  \
                                                                                                  \
    /* Extract only. */                                                                           \
    X(kExtractOnlyFailed, "解压失败:")                   /* " ", the error */                     \
    X(kExtractOnlyExtracted, "[extract-only] 解压 ")     /* the file count */                    \
    X(kExtractOnlyFilesTo, " 个文件到 ")                 /* the folder */                        \
    X(kExtractOnlyPackages, "[extract-only] 驱动包 ")    /* the count */                         \
    X(kExtractOnlyPackagesEnd, " 个:")                                                            \
    X(kExtractOnlyFolderKept, "[extract-only] 临时目录保留供检查，可手动删除。")                  \
                                                                                                  \
    /* The install run. */                                                                        \
    X(kNoInfFound, "未发现任何 .inf 驱动文件（明文目录与压缩包均无）。")                          \
    X(kPlaceAtDiscRoot, "请确认本程序位于驱动光盘（或驱动文件夹）的根目录。")                     \
    X(kNoUtility, "未找到系统工具 pnputil.exe，无法继续。")                                       \
    X(kWindowsTooOld, "此 Windows 版本过旧（内部版本 ")  /* the build */                         \
    X(kWindowsTooOldReason, "）：pnputil.exe 从 Windows 10 1607（内部版本 14393）起才支持批量安装驱动。") \
    X(kExtractFirst, "请先用 qiv.exe -x 解压，再按使用说明手动安装。")                              \
    X(kRightsRequest, "需要管理员权限，正在请求（请在 UAC 弹窗中确认）...")                       \
    X(kRightsRefused, "未获得管理员权限（UAC 被取消），无法安装。")                               \
    X(kExtracting, "检测到 drivers.zip，正在解压到临时目录...")                                   \
    X(kExtractionFailed, "解压驱动包失败:")              /* " ", the error */                     \
    X(kExtracted, "已解压 ")                             /* the file count */                    \
    X(kExtractedFiles, " 个文件（")                      /* the package count */                 \
    X(kExtractedPackages, " 个驱动包）。")                                                        \
    X(kArchiveWithoutInf, "压缩包内无驱动文件，未执行安装。")                                     \
    X(kFolderPackagesFound, "发现 ")                     /* the count */                         \
    X(kFolderPackages, " 个明文驱动包。")                                                         \
    X(kInstalling, "正在提交并安装（系统将自动匹配当前版本）...")                                 \
    X(kUtilityFailed, "执行 pnputil 失败:")              /* " ", the error */                     \
    X(kVerdictInstalled, "结果：安装完成。若设备管理器中仍有未识别设备，请重启一次。")            \
    X(kVerdictNoDeviceNeeded, "结果：驱动已提交到系统驱动仓库；未发现需要新装的设备（可能此前已装好）。") \
    X(kVerdictRestart, "结果：安装完成，需要重启计算机后生效。")                                  \
    X(kVerdictExitCode, "结果：pnputil 退出码 ")         /* the exit code */                     \
    X(kVerdictCheckOutput, "，请检查上方输出确认是否成功。")                                      \
    X(kCleanedUp, "已清理临时解压文件。")                                                         \
                                                                                                  \
    /* Extraction errors, behind "解压驱动包失败:" or "解压失败:" (": ", the cause). */           \
    X(kTempFolderFailed, "创建临时目录失败")                                                      \
    X(kOpenArchiveFailed, "打开 drivers.zip 失败")
// clang-format on

#define QIV_MESSAGE_CONSTANT(name, text) inline constexpr char name[] = text;
QIV_MESSAGES(QIV_MESSAGE_CONSTANT)
#undef QIV_MESSAGE_CONSTANT

struct Message {
    std::string_view name;
    std::string_view text;
};

#define QIV_MESSAGE_ENTRY(name, text) Message{#name, name},
inline constexpr std::array kAll{QIV_MESSAGES(QIV_MESSAGE_ENTRY)};
#undef QIV_MESSAGE_ENTRY
#undef QIV_MESSAGES

}  // namespace qiv::messages
