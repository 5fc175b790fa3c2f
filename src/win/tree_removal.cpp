// Removal of a folder tree by handle. Every folder is opened as itself
// (a link is opened as the link), checked by that handle to be a real
// folder in its place, listed through that handle, and its entries are
// opened relative to it and deleted through their own handles. So an
// entry that someone swaps for a link after the listing is met as a link
// and never walked into, and nothing is deleted through one.
#include "win/tree_removal.hpp"

#include <vector>

#include "core/path_text.hpp"
#include "win/folder_handles.hpp"
#include "win/folder_lister.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kEntryAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr ACCESS_MASK kFolderAccess = kEntryAccess | FILE_LIST_DIRECTORY | FILE_TRAVERSE;
// A folder that another program holds without sharing deletion cannot be
// opened for deleting; opened without, it can still be emptied.
constexpr ACCESS_MASK kHeldFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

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
    bool left = false;   // the root is still there
};

// What one removal keeps from pass to pass: the lister and the deleter
// remember what the volume refused.
struct Removal {
    const TreeRemovalCalls& calls;
    FolderLister lister;
    EntryDeleter deleter;

    explicit Removal(const TreeRemovalCalls& with)
        : calls(with), lister(with.queryFolder), deleter(with.setInformation) {}
};

enum class Deletion { allowed, heldByAnother };

// A folder being removed: its handle, its final path, the program's path
// for it, and its listing.
struct OpenFolder {
    UniqueHandle handle;
    std::wstring finalPath;
    std::string path;
    Deletion deletion = Deletion::allowed;
    FolderListing listing;
    std::size_t next = 0;
    bool keepsSomething = false;  // a link, an unlisted entry, a held entry is left in it or below it
};

void note(PassOutcome& outcome, DWORD code) {
    if (worthRetrying(code)) outcome.retry = true;
}

void listInto(Removal& removal, OpenFolder& folder) {
    folder.listing = removal.lister.list(folder.handle.get());
    // Entries that the listing did not reach may still be there.
    if (!folder.listing.complete()) folder.keepsSomething = true;
    if (removal.calls.afterListing) removal.calls.afterListing(folder.path);
}

// Removes what `root` holds and then `root` itself, depth first, holding
// the handles of the folders on the way down only. True when it went.
bool removeFolder(Removal& removal, OpenFolder root, PassOutcome& outcome) {
    bool rootGone = false;
    std::vector<OpenFolder> stack;
    stack.push_back(std::move(root));
    listInto(removal, stack.back());
    while (!stack.empty()) {
        OpenFolder& folder = stack.back();
        if (folder.next == folder.listing.entries().size()) {
            bool keeps = folder.keepsSomething || folder.deletion == Deletion::heldByAnother;
            if (!keeps) {
                const DWORD code = removal.deleter.markForDeletion(folder.handle.get(), 0);
                note(outcome, code);
                keeps = code != ERROR_SUCCESS;
            }
            stack.pop_back();  // closing the handle removes the folder
            if (stack.empty()) {
                rootGone = !keeps;
            } else if (keeps) {
                stack.back().keepsSomething = true;
            }
            continue;
        }
        const FolderListing::Entry& listed = folder.listing.entries()[folder.next++];
        const std::wstring name(folder.listing.name(listed));
        const bool listedAsFolder = (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const ACCESS_MASK access = listedAsFolder ? kFolderAccess : kEntryAccess;
        Deletion deletion = Deletion::allowed;
        RelativeOpen opened =
            openRelative(folder.handle.get(), name, access, kShareAll, FILE_OPEN, FILE_OPEN_FOR_BACKUP_INTENT);
        if (!opened.handle && listedAsFolder && opened.error == ERROR_SHARING_VIOLATION) {
            note(outcome, opened.error);
            deletion = Deletion::heldByAnother;
            opened = openRelative(folder.handle.get(), name, kHeldFolderAccess, kShareAll, FILE_OPEN,
                                  FILE_OPEN_FOR_BACKUP_INTENT);
        }
        if (!opened.handle) {
            note(outcome, opened.error);
            if (opened.error != ERROR_FILE_NOT_FOUND && opened.error != ERROR_PATH_NOT_FOUND) {
                folder.keepsSomething = true;
            }
            continue;
        }
        const std::optional<OpenedEntry> entry = describe(opened.handle.get());
        if (!entry) {
            folder.keepsSomething = true;
            continue;
        }
        const std::wstring expected = childFinalPath(folder.finalPath, name);
        if (entry->attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link opened as itself: deleting it leaves its target alone.
            const DWORD code = deletion == Deletion::allowed
                                   ? removal.deleter.markForDeletion(opened.handle.get(), entry->attributes)
                                   : ERROR_SHARING_VIOLATION;
            note(outcome, code);
            if (code != ERROR_SUCCESS) folder.keepsSomething = true;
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
            const DWORD code = removal.deleter.markForDeletion(opened.handle.get(), entry->attributes);
            note(outcome, code);
            if (code != ERROR_SUCCESS) folder.keepsSomething = true;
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
        child.path = joinPath({folder.path, fromWide(name)});
        child.deletion = deletion;
        stack.push_back(std::move(child));  // `folder` is not used after this
        listInto(removal, stack.back());
    }
    return rootGone;
}

// One pass over the tree at `path`.
PassOutcome removeOnce(Removal& removal, std::string_view path) {
    PassOutcome outcome;
    outcome.left = true;
    const std::wstring root = extendedPath(path);
    Deletion deletion = Deletion::allowed;
    UniqueHandle handle = openForInspection(root, kFolderAccess);
    DWORD code = handle ? ERROR_SUCCESS : GetLastError();
    if (code == ERROR_SHARING_VIOLATION) {
        note(outcome, code);
        deletion = Deletion::heldByAnother;
        handle = openForInspection(root, kHeldFolderAccess);
        code = handle ? ERROR_SUCCESS : GetLastError();
    }
    if (!handle) {
        note(outcome, code);
        outcome.left = code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
        return outcome;
    }
    const std::optional<OpenedEntry> entry = describe(handle.get());
    if (!entry) return outcome;
    const std::optional<std::wstring> expectedPath = expectedFinalPath(path);
    if (!expectedPath) return outcome;
    const std::wstring& expected = *expectedPath;

    if ((entry->attributes & FILE_ATTRIBUTE_REPARSE_POINT) || isPlainFileAt(*entry, expected)) {
        // A link (the link only) or a file: one entry to delete.
        code = deletion == Deletion::allowed ? removal.deleter.markForDeletion(handle.get(), entry->attributes)
                                             : ERROR_SHARING_VIOLATION;
        note(outcome, code);
        outcome.left = code != ERROR_SUCCESS;
        return outcome;
    }
    if (!isRealFolderAt(*entry, expected)) return outcome;  // a link the system followed
    OpenFolder folder;
    folder.handle = std::move(handle);
    folder.finalPath = entry->finalPath;
    folder.path = std::string(path);
    folder.deletion = deletion;
    outcome.left = !removeFolder(removal, std::move(folder), outcome);
    return outcome;
}

}  // namespace

TreeRemoval removeTreeWith(std::string_view path, const TreeRemovalCalls& calls) {
    const std::wstring root = extendedPath(path);
    if (root.find(L'\0') != std::wstring::npos) return TreeRemoval::complete;  // names nothing
    Removal removal(calls);
    PassOutcome outcome = removeOnce(removal, path);
    for (const DWORD wait : kRetryWaitsMilliseconds) {
        if (!outcome.retry) break;
        Sleep(wait);
        outcome = removeOnce(removal, path);
    }
    return outcome.left ? TreeRemoval::somethingLeft : TreeRemoval::complete;
}

TreeRemoval removeTree(std::string_view path) { return removeTreeWith(path, TreeRemovalCalls{}); }

}  // namespace qiv::win
