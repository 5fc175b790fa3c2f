// Plays a hostile program of the same user, for the tests only: it
// watches a folder for a new entry whose name begins with a prefix and, as
// soon as one appears, plants a host symbolic link inside it (under Wine a
// host link is the only link that can be made; it shows as a folder
// reparse point with tag 0).
//   link_planter FOLDER PREFIX NAME TARGET REPORT
// NAME is the link's name inside the new folder, TARGET the host path it
// points to. REPORT receives one line: "planted PATH" or "failed PATH", or
// "timeout" when no new folder appeared within a minute. Entries present
// at the start do not count.
#include <set>
#include <string>

#include "core/path_text.hpp"
#include "support/files.hpp"
#include "win/handle.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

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

void report(const std::string& path, const std::string& line) {
    qiv::test::writeFile(path, line + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 64;
    const std::wstring folder = toWide(argv[1]);
    const std::wstring prefix = toWide(argv[2]);
    const std::set<std::wstring> before = entriesWithPrefix(folder, prefix);
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (GetTickCount64() < deadline) {
        for (const std::wstring& name : entriesWithPrefix(folder, prefix)) {
            if (before.count(name) != 0) continue;
            const std::string link = qiv::joinPath({fromWide(folder), fromWide(name), argv[3]});
            const bool planted = qiv::test::makeHostSymlink(link, argv[4]);
            report(argv[5], (planted ? "planted " : "failed ") + link);
            return planted ? 0 : 1;
        }
    }
    report(argv[5], "timeout");
    return 2;
}
