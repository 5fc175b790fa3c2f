// Folder listings. FIND_FIRST_EX_LARGE_FETCH asks for entries in large
// batches, and FindExInfoBasic leaves out the short names, which nothing
// here uses.
#include "win/base/folder_listing.hpp"

#include "core/names.hpp"
#include "win/base/file_system.hpp"
#include "win/base/handle.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {

bool isDotEntry(std::wstring_view name) { return name == L"." || name == L".."; }

bool FolderListing::walkable(const Entry& entry) { return isWalkableFolder(entry.attributes, entry.reparseTag); }

void FolderListing::add(std::wstring_view name, std::uint32_t attributes, std::uint32_t reparseTag) {
    entries_.push_back({names_.size(), name.size(), attributes, reparseTag});
    names_.insert(names_.end(), name.begin(), name.end());
}

std::wstring childPath(std::wstring_view folder, std::wstring_view name) {
    std::wstring path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (path.empty() || path.back() != L'\\') path += L'\\';
    path += name;
    return path;
}

FolderListing listFolder(const std::wstring& folder) {
    FolderListing listing;
    if (namesNothing(folder)) {
        listing.cutShort(ERROR_INVALID_NAME);
        return listing;
    }
    const std::wstring pattern = childPath(folder, L"*");
    WIN32_FIND_DATAW data;
    const FindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH));
    if (!find.valid()) {
        // "Not found" for the first entry: a drive root without entries.
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) listing.cutShort(code);
        return listing;
    }
    do {
        if (!isDotEntry(data.cFileName)) listing.add(data.cFileName, data.dwFileAttributes, data.dwReserved0);
    } while (FindNextFileW(find.get(), &data));
    const DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES) listing.cutShort(code);
    return listing;
}

std::optional<PathEntry> entryOf(const std::wstring& path) {
    if (namesNothing(path)) return std::nullopt;
    WIN32_FIND_DATAW data;
    const FindHandle find(FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    if (!find.valid()) return std::nullopt;
    return PathEntry{data.dwFileAttributes, data.dwReserved0};
}

WalkStart examineWalkStart(const std::wstring& path, AtLink atLink) {
    WIN32_FILE_ATTRIBUTE_DATA status;
    if (namesNothing(path) || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &status)) {
        return WalkStart::missing;
    }
    const DWORD attributes = status.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return WalkStart::other;
    if (atLink == AtLink::follow || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return WalkStart::folder;
    // A reparse point: its tag, in the parent's listing, tells a link.
    const std::optional<PathEntry> entry = entryOf(path);
    return entry && isWalkableFolder(entry->attributes, entry->reparseTag) ? WalkStart::folder : WalkStart::other;
}

}  // namespace qiv::win
