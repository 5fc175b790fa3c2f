// The folder walk that finds driver packages: sorted, depth first,
// links never followed, obstacles silently skipped.
#include "packages/find_infs.hpp"

#include <algorithm>
#include <cstdint>

#include "core/names.hpp"
#include "core/path_text.hpp"
#include "win/file_system.hpp"
#include "win/handle.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv {
namespace {

struct Entry {
    std::string name;
    bool walkable = false;
};

// One level of the walk: a folder's sorted entries and the next to visit.
struct Level {
    std::string path;
    std::vector<Entry> entries;
    std::size_t next = 0;
};

// The entries of a folder, sorted byte by byte; what could be read before
// a failure is kept.
std::vector<Entry> listFolder(const std::string& folder) {
    std::vector<Entry> entries;
    const std::wstring pattern = win::listingPattern(folder);
    WIN32_FIND_DATAW data;
    const win::FindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                                nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find.valid()) return entries;
    do {
        const std::wstring_view name(data.cFileName);
        if (name == L"." || name == L"..") continue;
        entries.push_back({win::fromWide(name), isWalkableFolder(data.dwFileAttributes, data.dwReserved0)});
    } while (FindNextFileW(find.get(), &data));
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

enum class RootKind { missing, folder, other };

// The root as an entry of its own: a link is looked at, not through,
// unless the root text ends with a separator.
RootKind examineRoot(const std::string& root) {
    const std::wstring path = win::extendedPath(root);
    WIN32_FILE_ATTRIBUTE_DATA status;
    if (path.find(L'\0') != std::wstring::npos ||
        !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &status)) {
        return RootKind::missing;
    }
    const DWORD attributes = status.dwFileAttributes;
    const bool followLink = !root.empty() && isPathSeparator(root.back());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return RootKind::other;
    if (followLink || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return RootKind::folder;
    // A reparse point: its tag decides whether it is a link.
    WIN32_FIND_DATAW data;
    const win::FindHandle find(
        FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    if (!find.valid()) return RootKind::other;
    return isWalkableFolder(data.dwFileAttributes, data.dwReserved0) ? RootKind::folder : RootKind::other;
}

void addIfInf(std::vector<std::string>& found, const std::string& root, const std::string& path) {
    if (!isInfName(path)) return;
    if (std::optional<std::string> relative = relativePath(root, path)) found.push_back(std::move(*relative));
}

}  // namespace

std::vector<std::string> findInfs(const std::string& root) {
    std::vector<std::string> found;
    const RootKind kind = examineRoot(root);
    if (kind == RootKind::missing) return found;
    if (kind == RootKind::other) {
        addIfInf(found, root, root);
        return found;
    }
    // One sorted listing per level of the current path, no recursion, so
    // the depth of the tree is not bounded by the stack.
    std::vector<Level> levels;
    levels.push_back({root, listFolder(root), 0});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            levels.pop_back();
            continue;
        }
        const Entry& entry = level.entries[level.next++];
        std::string path = joinPath({level.path, entry.name});
        if (entry.walkable) {
            std::vector<Entry> entries = listFolder(path);
            levels.push_back({std::move(path), std::move(entries), 0});
        } else {
            addIfInf(found, root, path);
        }
    }
    return found;
}

}  // namespace qiv
