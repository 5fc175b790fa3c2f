// Removal of a folder tree by handle, a switch on what the checked open
// (checked_open.hpp) says each entry is. The root is checked against the
// name recorded when it was made; every folder below is opened as itself,
// relative to its checked parent, listed through its own handle, and its
// entries are opened relative to it and deleted through their own
// handles. So an entry that someone swaps for a link after the listing is
// met as a link and never walked into, and nothing is deleted through one.
#include "win/tree_removal.hpp"

#include <vector>

#include "core/path_text.hpp"
#include "win/checked_open.hpp"
#include "win/folder_lister.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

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

// A folder being removed: the checked folder, whether it may be deleted,
// and its listing.
struct OpenFolder {
    CheckedFolder folder;
    Deletion deletion = Deletion::allowed;
    FolderListing listing;
    std::size_t next = 0;
    bool keepsSomething = false;  // a link, an unlisted entry, a held entry is left in it or below it
};

void note(PassOutcome& outcome, DWORD code) {
    if (worthRetrying(code)) outcome.retry = true;
}

void listInto(Removal& removal, OpenFolder& open) {
    open.listing = removal.lister.list(open.folder.handle.get());
    // Entries that the listing did not reach may still be there.
    if (!open.listing.complete()) open.keepsSomething = true;
    if (removal.calls.afterListing) removal.calls.afterListing(open.folder.path);
}

// Opens what a folder listed for removal; a folder that another program
// holds, without the right to delete it.
CheckedEntry openForRemoval(const CheckedFolder& folder, std::wstring_view name, OpenUse use, Deletion& deletion,
                            PassOutcome& outcome) {
    CheckedEntry entry = openChild(folder, name, use);
    if (entry.error == ERROR_SHARING_VIOLATION && use == OpenUse::FolderRemoval) {
        note(outcome, entry.error);
        deletion = Deletion::heldByAnother;
        entry = openChild(folder, name, OpenUse::HeldFolderRemoval);
    }
    return entry;
}

// Deletes an entry that is not walked into (a file, a link as itself).
// False when it stays.
bool deleteEntry(Removal& removal, const CheckedEntry& entry, Deletion deletion, PassOutcome& outcome) {
    const DWORD code = deletion == Deletion::allowed
                           ? removal.deleter.markForDeletion(entry.handle.get(), entry.attributes)
                           : ERROR_SHARING_VIOLATION;
    note(outcome, code);
    return code == ERROR_SUCCESS;
}

// Removes what `root` holds and then `root` itself, depth first, holding
// the handles of the folders on the way down only. True when it went.
bool removeFolder(Removal& removal, OpenFolder root, PassOutcome& outcome) {
    bool rootGone = false;
    std::vector<OpenFolder> stack;
    stack.push_back(std::move(root));
    listInto(removal, stack.back());
    while (!stack.empty()) {
        OpenFolder& open = stack.back();
        if (open.next == open.listing.entries().size()) {
            bool keeps = open.keepsSomething || open.deletion == Deletion::heldByAnother;
            if (!keeps) {
                const DWORD code = removal.deleter.markForDeletion(open.folder.handle.get(), 0);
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
        const FolderListing::Entry& listed = open.listing.entries()[open.next++];
        const std::wstring_view name = open.listing.name(listed);
        const bool listedAsFolder = (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        Deletion deletion = Deletion::allowed;
        CheckedEntry entry = openForRemoval(
            open.folder, name, listedAsFolder ? OpenUse::FolderRemoval : OpenUse::FileRemoval, deletion, outcome);
        if (entry.error != ERROR_SUCCESS) {
            // A folder now where a file was listed is not opened (access
            // denied): the next pass lists it as a folder. Gone meanwhile
            // is as good as removed.
            note(outcome, entry.error);
            if (entry.error != ERROR_FILE_NOT_FOUND && entry.error != ERROR_PATH_NOT_FOUND) open.keepsSomething = true;
            continue;
        }
        // A file to remove is not asked its attributes; the listing's do
        // for its deletion (a read-only one set since fails it, and the
        // next pass lists it again).
        if (!listedAsFolder) entry.attributes = listed.attributes;
        switch (entry.kind) {
            case EntryKind::Link:  // opened as itself: deleting it leaves its target alone
            case EntryKind::File:
                if (!deleteEntry(removal, entry, deletion, outcome)) open.keepsSomething = true;
                break;
            case EntryKind::Elsewhere:
                // A link that the system followed (Wine opens a host
                // symbolic link as its target): left alone.
                open.keepsSomething = true;
                break;
            case EntryKind::Folder:  // only what was listed as a folder is opened as one
                OpenFolder child;
                child.folder = asCheckedFolder(std::move(entry), joinPath({open.folder.path, fromWide(name)}));
                child.deletion = deletion;
                stack.push_back(std::move(child));  // `open` and `name` are not used after this
                listInto(removal, stack.back());
                break;
        }
    }
    return rootGone;
}

// One pass over the tree at `path`, checked against `recordedName`.
PassOutcome removeOnce(Removal& removal, std::string_view path, std::wstring_view recordedName) {
    PassOutcome outcome;
    Deletion deletion = Deletion::allowed;
    CheckedEntry root = openAndCheck(path, recordedName, OpenUse::FolderRemoval);
    if (root.error == ERROR_SHARING_VIOLATION) {
        note(outcome, root.error);
        deletion = Deletion::heldByAnother;
        root = openAndCheck(path, recordedName, OpenUse::HeldFolderRemoval);
    }
    if (root.error != ERROR_SUCCESS) {
        note(outcome, root.error);
        outcome.left = root.error != ERROR_FILE_NOT_FOUND && root.error != ERROR_PATH_NOT_FOUND;
        return outcome;
    }
    switch (root.kind) {
        case EntryKind::Link:  // the link only
        case EntryKind::File:
            outcome.left = !deleteEntry(removal, root, deletion, outcome);
            break;
        case EntryKind::Elsewhere:  // a link the system followed
            outcome.left = true;
            break;
        case EntryKind::Folder: {
            OpenFolder folder;
            folder.folder = asCheckedFolder(std::move(root), std::string(path));
            folder.deletion = deletion;
            outcome.left = !removeFolder(removal, std::move(folder), outcome);
            break;
        }
    }
    return outcome;
}

}  // namespace

TreeRemoval removeTreeWith(std::string_view path, std::wstring_view recordedName, const TreeRemovalCalls& calls) {
    Removal removal(calls);
    PassOutcome outcome = removeOnce(removal, path, recordedName);
    for (const DWORD wait : kRetryWaitsMilliseconds) {
        if (!outcome.retry) break;
        Sleep(wait);
        outcome = removeOnce(removal, path, recordedName);
    }
    return outcome.left ? TreeRemoval::somethingLeft : TreeRemoval::complete;
}

TreeRemoval removeTree(std::string_view path, std::wstring_view recordedName) {
    return removeTreeWith(path, recordedName, TreeRemovalCalls{});
}

}  // namespace qiv::win
