// Removal of a folder tree by handle. Every folder is opened as itself
// (a link is opened as the link), checked by that handle to be a real
// folder in its place, listed through that handle, and its entries are
// opened relative to it and deleted through their own handles. So an
// entry that someone swaps for a link after the listing is met as a link
// and never walked into, and nothing is deleted through one.
#include <vector>

#include "core/path_text.hpp"
#include "win/file_system.hpp"
#include "win/folder_handles.hpp"
#include "win/tree_removal_probe.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kEntryAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr ACCESS_MASK kFolderAccess = kEntryAccess | FILE_LIST_DIRECTORY | FILE_TRAVERSE;

// Another program may hold a file for a moment (a virus scanner checks
// what was just written): then the whole tree is tried again after these
// waits, about two seconds in all.
constexpr DWORD kRetryWaitsMilliseconds[] = {100, 200, 300, 400, 500, 500};

bool worthRetrying(DWORD code) {
    return code == ERROR_DIR_NOT_EMPTY || code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED;
}

// What one pass over the tree met.
struct PassOutcome {
    bool retry = false;  // something failed that may pass by itself
};

struct ListedEntry {
    std::wstring name;
    DWORD attributes;
};

// The names in a folder, through its handle.
std::vector<ListedEntry> listFolder(HANDLE folder) {
    std::vector<ListedEntry> entries;
    alignas(LARGE_INTEGER) unsigned char buffer[64 * 1024];
    FILE_INFO_BY_HANDLE_CLASS infoClass = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, infoClass, buffer, sizeof buffer)) {
        infoClass = FileIdBothDirectoryInfo;
        std::size_t offset = 0;
        while (true) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
            const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") entries.push_back({std::wstring(name), entry->FileAttributes});
            if (entry->NextEntryOffset == 0) break;
            offset += entry->NextEntryOffset;
        }
    }
    return entries;
}

// Marks an open entry for deletion; it goes when its handle closes.
DWORD deleteByHandle(HANDLE handle, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) | FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
        return ERROR_SUCCESS;
    }
    return GetLastError();
}

// A folder being removed: its handle, its final path and, for the
// observer, the program's path for it.
struct OpenFolder {
    UniqueHandle handle;
    std::wstring finalPath;
    std::string path;
    std::vector<ListedEntry> entries;
    std::size_t next = 0;
    bool keepsSomething = false;  // a link was left in it, or below it
};

void note(PassOutcome& outcome, DWORD code) {
    if (worthRetrying(code)) outcome.retry = true;
}

// Removes what `root` holds and then `root` itself, depth first, holding
// the handles of the folders on the way down only.
PassOutcome removeFolder(OpenFolder root, const AfterListing& afterListing) {
    PassOutcome outcome;
    std::vector<OpenFolder> stack;
    stack.push_back(std::move(root));
    stack.back().entries = listFolder(stack.back().handle.get());
    if (afterListing) afterListing(stack.back().path);
    while (!stack.empty()) {
        OpenFolder& folder = stack.back();
        if (folder.next == folder.entries.size()) {
            const DWORD code = deleteByHandle(folder.handle.get(), 0);
            // A folder that keeps a link on purpose cannot go; no retry.
            if (!folder.keepsSomething) note(outcome, code);
            const bool keeps = folder.keepsSomething || code != ERROR_SUCCESS;
            stack.pop_back();  // closing the handle removes the folder
            if (!stack.empty() && keeps) stack.back().keepsSomething = true;
            continue;
        }
        const ListedEntry& listed = folder.entries[folder.next++];
        const bool listedAsFolder = (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const ACCESS_MASK access = listedAsFolder ? kFolderAccess : kEntryAccess;
        RelativeOpen opened =
            openRelative(folder.handle.get(), listed.name, access, kShareAll, FILE_OPEN, FILE_OPEN_FOR_BACKUP_INTENT);
        if (!opened.handle) {
            note(outcome, opened.error);
            if (opened.error != ERROR_FILE_NOT_FOUND && opened.error != ERROR_PATH_NOT_FOUND) {
                folder.keepsSomething = !worthRetrying(opened.error) || folder.keepsSomething;
            }
            continue;
        }
        const std::optional<OpenedEntry> entry = describe(opened.handle.get());
        if (!entry) {
            folder.keepsSomething = true;
            continue;
        }
        const std::wstring expected = childFinalPath(folder.finalPath, listed.name);
        if (entry->attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link opened as itself: deleting it leaves its target alone.
            note(outcome, deleteByHandle(opened.handle.get(), entry->attributes));
            continue;
        }
        const bool inPlace = isRealFolderAt(*entry, expected) || isPlainFileAt(*entry, expected);
        if (!inPlace) {
            // Opened somewhere else: a link that the system followed (Wine
            // opens a host symbolic link as its target). Left alone.
            folder.keepsSomething = true;
            continue;
        }
        if ((entry->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            note(outcome, deleteByHandle(opened.handle.get(), entry->attributes));
            continue;
        }
        if (!listedAsFolder) {
            // A folder now where a file was listed: opened without the right
            // to list it. The next pass sees it as a folder.
            outcome.retry = true;
            folder.keepsSomething = true;
            continue;
        }
        OpenFolder child;
        child.handle = std::move(opened.handle);
        child.finalPath = entry->finalPath;
        child.path = joinPath({folder.path, fromWide(listed.name)});
        child.entries = listFolder(child.handle.get());
        if (afterListing) afterListing(child.path);
        stack.push_back(std::move(child));  // `folder` is not used after this
    }
    return outcome;
}

// One pass over the tree at `path`; false when there is nothing to retry.
PassOutcome removeOnce(std::string_view path, const AfterListing& afterListing) {
    const std::wstring root = extendedPath(path);
    UniqueHandle handle = openForInspection(root, kFolderAccess);
    if (!handle) {
        PassOutcome outcome;
        note(outcome, GetLastError());
        return outcome;
    }
    const std::optional<OpenedEntry> entry = describe(handle.get());
    if (!entry) return {};
    const std::optional<std::wstring> expectedPath = expectedFinalPath(path);
    if (!expectedPath) return {};
    const std::wstring& expected = *expectedPath;

    PassOutcome outcome;
    if (entry->attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        note(outcome, deleteByHandle(handle.get(), entry->attributes));  // the link only
        return outcome;
    }
    if (isPlainFileAt(*entry, expected)) {
        note(outcome, deleteByHandle(handle.get(), entry->attributes));
        return outcome;
    }
    if (!isRealFolderAt(*entry, expected)) return outcome;  // a link the system followed
    OpenFolder folder;
    folder.handle = std::move(handle);
    folder.finalPath = entry->finalPath;
    folder.path = std::string(path);
    return removeFolder(std::move(folder), afterListing);
}

}  // namespace

void removeTreeObserved(std::string_view path, const AfterListing& afterListing) {
    const std::wstring root = extendedPath(path);
    if (root.find(L'\0') != std::wstring::npos) return;
    if (!removeOnce(path, afterListing).retry) return;
    for (const DWORD wait : kRetryWaitsMilliseconds) {
        Sleep(wait);
        if (!removeOnce(path, afterListing).retry) return;
    }
}

void removeTree(std::string_view path) { removeTreeObserved(path, nullptr); }

}  // namespace qiv::win
