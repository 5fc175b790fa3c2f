// Plays a hostile program of the same user, for the tests only: it
// watches a folder for a new entry whose name begins with a prefix and, as
// soon as one appears, goes for it.
//   folder_watcher FOLDER PREFIX REPORT plant NAME TARGET
//       plants a host symbolic link NAME inside the new folder, pointing to
//       the host path TARGET (under Wine a host link is the only link that
//       can be made; it shows as a folder reparse point with tag 0);
//       reports "planted PATH" or "failed PATH"
//   folder_watcher FOLDER PREFIX REPORT hardlink NAME TARGET
//       makes NAME inside the new folder a second name (a hard link) of the
//       existing file TARGET, a Windows path; reports as plant does
//   folder_watcher FOLDER PREFIX REPORT retarget LINK ELSEWHERE
//       makes ELSEWHERE\<the new folder's name>\evil.inf, then points the
//       host symbolic link LINK (through which the new folder was made) at
//       ELSEWHERE instead; reports "retargeted LINK" or "failed LINK"
//   folder_watcher FOLDER PREFIX REPORT moveabove ELSEWHERE
//       makes ELSEWHERE\<the new folder's name>\evil.inf, renames FOLDER
//       to FOLDER-moved (the new folder with it) and puts a host symbolic
//       link to ELSEWHERE where FOLDER was; reports "moved FOLDER" or
//       "failed FOLDER"
//   folder_watcher FOLDER PREFIX REPORT steal
//       tries to rename the new folder away and to open it for deletion;
//       reports "rename CODE delete CODE" (the system's error codes, 0 for
//       success; a renamed folder is put back)
// REPORT receives one line, or "timeout" when no new folder appeared
// within a minute. Entries present at the start do not count; once they
// are listed, the watcher makes the empty file REPORT.ready, so that a
// test starts the program under watch only then.
#include <set>
#include <string>

#include "core/path_text.hpp"
#include "support/files.hpp"
#include "win/base/file_system.hpp"
#include "win/base/handle.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

namespace {

using qiv::win::fromWide;
using qiv::win::toWide;

std::set<std::wstring> entriesWithPrefix(const std::wstring& folder, const std::wstring& prefix) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found{};
    qiv::win::FindHandle search(FindFirstFileExW((folder + L"\\" + prefix + L"*").c_str(), FindExInfoBasic, &found,
                                                 FindExSearchNameMatch, nullptr, 0));
    if (!search.valid()) return names;
    do {
        names.insert(found.cFileName);
    } while (FindNextFileW(search.get(), &found));
    return names;
}

std::string lastError(bool succeeded) { return std::to_string(succeeded ? 0 : GetLastError()); }

std::string steal(const std::string& folder) {
    const std::wstring path = toWide(folder);
    const std::wstring away = path + L"-stolen";
    const bool moved = MoveFileExW(path.c_str(), away.c_str(), 0) != 0;
    std::string line = "rename " + lastError(moved);
    if (moved) MoveFileExW(away.c_str(), path.c_str(), 0);
    const qiv::win::UniqueHandle forDeletion(CreateFileW(path.c_str(), DELETE, qiv::win::kShareAll, nullptr,
                                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return line + " delete " + lastError(forDeletion.valid());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return 64;
    const std::string action = argv[4];
    const bool planting = (action == "plant" || action == "hardlink" || action == "retarget") && argc == 7;
    if (!planting && !(action == "steal" && argc == 5) && !(action == "moveabove" && argc == 6)) return 64;
    const std::wstring folder = toWide(argv[1]);
    const std::wstring prefix = toWide(argv[2]);
    const std::string report = argv[3];
    const std::set<std::wstring> before = entriesWithPrefix(folder, prefix);
    qiv::test::writeFile(report + ".ready", "");
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (GetTickCount64() < deadline) {
        for (const std::wstring& name : entriesWithPrefix(folder, prefix)) {
            if (before.count(name) != 0) continue;
            const std::string found = qiv::joinPath({fromWide(folder), fromWide(name)});
            if (action == "steal") {
                qiv::test::writeFile(report, steal(found) + "\n");
                return 0;
            }
            if (action == "moveabove") {
                const std::string elsewhere = argv[5];
                qiv::test::writeFile(qiv::joinPath({elsewhere, fromWide(name), "evil.inf"}),
                                     "[Version]\r\n; planted\r\n");
                const bool moved = MoveFileExW(folder.c_str(), (folder + L"-moved").c_str(), 0) != 0 &&
                                   qiv::test::makeHostSymlink(fromWide(folder), qiv::test::hostPath(elsewhere));
                qiv::test::writeFile(report, (moved ? "moved " : "failed ") + fromWide(folder) + "\n");
                return moved ? 0 : 1;
            }
            if (action == "retarget") {
                const std::string elsewhere = argv[6];
                qiv::test::writeFile(qiv::joinPath({elsewhere, fromWide(name), "evil.inf"}),
                                     "[Version]\r\n; planted\r\n");
                qiv::test::removeHostEntry(argv[5]);
                const bool retargeted = qiv::test::makeHostSymlink(argv[5], qiv::test::hostPath(elsewhere));
                qiv::test::writeFile(report, (retargeted ? "retargeted " : "failed ") + std::string(argv[5]) + "\n");
                return retargeted ? 0 : 1;
            }
            const std::string link = qiv::joinPath({found, argv[5]});
            const bool planted = action == "plant"
                                     ? qiv::test::makeHostSymlink(link, argv[6])
                                     : CreateHardLinkW(toWide(link).c_str(), toWide(argv[6]).c_str(), nullptr) != 0;
            qiv::test::writeFile(report, (planted ? "planted " : "failed ") + link + "\n");
            return planted ? 0 : 1;
        }
    }
    qiv::test::writeFile(report, "timeout\n");
    return 2;
}
