// The stand-in disc that the guide tests run the program on, what a run
// turned out to be, and how each guide words its tables.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/messages.hpp"
#include "modes/fake_system.hpp"

namespace qiv::test {

enum class Mode { Install, DryRun, ExtractOnly, UsageText, FlagError, Unknown };

inline std::ostream& operator<<(std::ostream& out, Mode run) {
    constexpr std::array<const char*, 6> kNames{"install",    "dry run",    "extract only",
                                                "usage text", "flag error", "nothing known"};
    return out << kNames[static_cast<std::size_t>(run)];
}

// How each guide writes its tables of claims.
struct Vocabulary {
    // How the header rows of the tables begin.
    std::string_view commandTable;  // what a command line starts
    std::string_view exitCodeTable;
    std::string_view flagErrorTable;
    std::string_view withArchive;
    std::string_view withoutArchive;
    std::string_view eitherWay;
    std::array<std::pair<std::string_view, Mode>, 5> runs;  // what a "what runs" cell begins with
};

// In the order of guides().
inline const std::array<Vocabulary, 2> kVocabularies{{
    {"| you type |",
     "| exit code (as qiv prints it) |",
     "| message | cause |",
     "yes",
     "no",
     "either",
     {{{"install", Mode::Install},
       {"dry run", Mode::DryRun},
       {"extract only", Mode::ExtractOnly},
       {"usage text", Mode::UsageText},
       {"flag error", Mode::FlagError}}}},
    {"| 输入 |",
     "| 退出码（qiv 显示的数字） |",
     "| 提示 | 原因 |",
     "有",
     "没有",
     "有无均可",
     {{{"安装", Mode::Install},
       {"干跑", Mode::DryRun},
       {"只解压", Mode::ExtractOnly},
       {"用法说明", Mode::UsageText},
       {"参数错误", Mode::FlagError}}}},
}};

inline const std::string kDisc = "C:\\disc";
inline const std::string kExe = "C:\\disc\\qiv.exe";
inline const std::string kArchive = "C:\\disc\\drivers.zip";
inline const std::string kFolder = "C:\\temp\\qiv-virtio-7";

// A disc with packages in the plain folder and, when present, in the
// archive; the utility is there and the process is elevated, so that an
// install runs the utility.
inline FakeSystem readyDisc(bool archivePresent) {
    FakeSystem system;
    system.executable = kExe;
    system.existingPaths = {system.utility};
    if (archivePresent) system.existingPaths.push_back(kArchive);
    system.infsByRoot[kDisc] = {"a\\a.inf"};
    system.infsByRoot[kFolder] = {"x\\x.inf"};
    system.extractedFolder = kFolder;
    system.extraction.filesWritten = 3;
    system.childRun.exitCode = 0;
    return system;
}

inline bool called(const FakeSystem& system, const std::string& prefix) { return countCalls(system, prefix) > 0; }

inline bool printed(const FakeSystem& system, std::string_view text) {
    return system.out.find(text) != std::string::npos;
}

inline Mode runSeen(const FakeSystem& system) {
    if (!system.err.empty()) {
        return system.err.rfind(messages::kUsageOf, 0) == 0 ? Mode::UsageText : Mode::FlagError;
    }
    if (called(system, "runCaptured")) return Mode::Install;
    if (called(system, "extractDriversZip")) return Mode::ExtractOnly;
    if (printed(system, messages::kDryRunClosing)) return Mode::DryRun;
    return Mode::Unknown;
}

inline std::vector<std::string> wordsOf(const std::string& commandLine) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < commandLine.size()) {
        const std::size_t space = commandLine.find(' ', at);
        const std::size_t end = space == std::string::npos ? commandLine.size() : space;
        if (end > at) words.push_back(commandLine.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

inline std::optional<Mode> runNamed(const Vocabulary& vocabulary, const std::string& cell) {
    for (const auto& [name, run] : vocabulary.runs) {
        if (cell.rfind(name, 0) == 0) return run;
    }
    return std::nullopt;
}

}  // namespace qiv::test
