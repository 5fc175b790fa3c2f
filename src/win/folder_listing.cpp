// Folder listings. FIND_FIRST_EX_LARGE_FETCH asks for entries in large
// batches, and FindExInfoBasic leaves out the short names, which nothing
// here uses.
#include "win/folder_listing.hpp"

#include "core/names.hpp"
#include "win/handle.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

bool isDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

FolderEntry entryFrom(const WIN32_FIND_DATAW& data) {
    return {data.cFileName, data.dwFileAttributes, data.dwReserved0};
}

}  // namespace

bool FolderEntry::walkable() const { return isWalkableFolder(attributes, reparseTag); }

std::wstring childPath(std::wstring_view folder, std::wstring_view name) {
    std::wstring path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (path.empty() || path.back() != L'\\') path += L'\\';
    path += name;
    return path;
}

std::vector<FolderEntry> listFolder(const std::wstring& folder) {
    std::vector<FolderEntry> entries;
    // A path with a NUL in it names nothing; the system would cut it short.
    if (folder.find(L'\0') != std::wstring::npos) return entries;
    const std::wstring pattern = childPath(folder, L"*");
    WIN32_FIND_DATAW data;
    const FindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH));
    if (!find.valid()) return entries;
    do {
        if (!isDotEntry(data.cFileName)) entries.push_back(entryFrom(data));
    } while (FindNextFileW(find.get(), &data));
    return entries;
}

std::optional<FolderEntry> entryOf(const std::wstring& path) {
    if (path.find(L'\0') != std::wstring::npos) return std::nullopt;
    WIN32_FIND_DATAW data;
    const FindHandle find(FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    if (!find.valid()) return std::nullopt;
    return entryFrom(data);
}

WalkStart examineWalkStart(const std::wstring& path, AtLink atLink) {
    WIN32_FILE_ATTRIBUTE_DATA status;
    if (path.find(L'\0') != std::wstring::npos ||
        !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &status)) {
        return WalkStart::missing;
    }
    const DWORD attributes = status.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return WalkStart::other;
    if (atLink == AtLink::follow || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return WalkStart::folder;
    // A reparse point: its tag, in the parent's listing, tells a link.
    const std::optional<FolderEntry> entry = entryOf(path);
    return entry && entry->walkable() ? WalkStart::folder : WalkStart::other;
}

}  // namespace qiv::win
