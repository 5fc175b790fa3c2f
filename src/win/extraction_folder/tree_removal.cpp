// Removal of a folder tree by handle: one loop, a switch on what the
// checked open (checked_open.hpp) says each entry is. The root is the
// loop's first entry, opened by its path and checked against the name
// recorded when it was made; every entry below is opened as itself,
// relative to its checked folder, by the name that the folder's listing
// gave, and deleted through its own handle; a folder is listed through its
// own handle and deleted once emptied. So an entry that someone swaps for
// a link after the listing is met as a link and never walked into, and
// nothing is deleted through one.
//
// What varies from system to system, a removal learns once and remembers,
// since all it removes lies on one volume:
// - The listing's entry class: FileIdBothDirectoryInformation, with the
//   reparse tag. Where a file system refuses it (RDP client drives, SMB1
//   redirectors), FileDirectoryInformation, which every file system
//   answers, without the tag: an entry with the reparse-point attribute
//   then lists as a link.
// - The form of deletion. Where the system offers it (Windows 10 1607 on),
//   with POSIX semantics: the name goes at once, even while a scanner
//   still holds the file, so its folder can go too. From 1809 on read-only
//   entries go as they are (FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE);
//   1607 to 1803 refuse that flag, and the whole call with it, as an
//   invalid parameter, so a refusal is tried once more without the flag,
//   the read-only attribute cleared first. Where POSIX semantics are
//   refused as well (older systems, some file systems, Wine), the plain
//   disposition, the read-only attribute cleared first.
// Another program may hold a file or a folder for a moment (a virus
// scanner checks what was just written): a pass that met what may pass by
// itself is followed by another, after a wait.
#include "win/extraction_folder/tree_removal.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/base/folder_listing.hpp"
#include "win/base/late_bind.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/checked_open.hpp"
#include "win/extraction_folder/folder_calls.hpp"

namespace qiv::win {
namespace {

// The waits before the passes after the first, about two seconds in all.
constexpr DWORD kRetryWaitsMilliseconds[] = {100, 200, 300, 400, 500, 500};

// The listing buffer: 64 KiB, the most that Windows 8.1 and earlier take.
constexpr ULONG kListingBytes = 64 * 1024;

bool worthRetrying(DWORD code) {
    return code == ERROR_DIR_NOT_EMPTY || code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED;
}

// Gone meanwhile is as good as removed.
bool isGone(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

std::uint32_t read32(const unsigned char* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Adds the entries of the `bytes` that the system wrote, in the IdBoth
// class or else the plain one, "." and ".." left out; false at the first
// entry that does not lie within them (or overlaps the one after it). The
// entries are copied out with memcpy and checked against the bytes: a
// careless file-system driver may leave them unaligned, and no offset is
// trusted before it is checked.
bool addEntries(FolderListing& listing, const unsigned char* data, std::size_t bytes, bool idBoth, std::wstring& name) {
    // Every class starts with these fields; the IdBoth class has the
    // reparse tag in EaSize for an entry with the reparse-point attribute.
    constexpr std::size_t kNextOffset = offsetof(FILE_DIRECTORY_INFORMATION, NextEntryOffset);
    constexpr std::size_t kAttributesOffset = offsetof(FILE_DIRECTORY_INFORMATION, FileAttributes);
    constexpr std::size_t kNameLengthOffset = offsetof(FILE_DIRECTORY_INFORMATION, FileNameLength);
    static_assert(offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileAttributes) == kAttributesOffset);
    static_assert(offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileNameLength) == kNameLengthOffset);
    const std::size_t nameOffset = idBoth ? offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileName)
                                          : offsetof(FILE_DIRECTORY_INFORMATION, FileName);
    std::size_t offset = 0;
    while (true) {
        if (bytes - offset < nameOffset) return false;
        const unsigned char* entry = data + offset;
        const std::uint32_t next = read32(entry + kNextOffset);
        const std::uint32_t nameBytes = read32(entry + kNameLengthOffset);
        if (nameBytes == 0 || nameBytes % sizeof(wchar_t) != 0 || nameBytes > bytes - offset - nameOffset) return false;
        name.resize(nameBytes / sizeof(wchar_t));
        std::memcpy(name.data(), entry + nameOffset, nameBytes);
        if (!isDotEntry(name)) {
            const std::uint32_t attributes = read32(entry + kAttributesOffset);
            const bool tagged = idBoth && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            listing.add(name, attributes, tagged ? read32(entry + offsetof(FILE_ID_BOTH_DIR_INFORMATION, EaSize)) : 0);
        }
        if (next == 0) return true;
        if (next < nameOffset + nameBytes || next > bytes - offset) return false;
        offset += next;
    }
}

// A folder on the way down, being emptied.
struct OpenFolder {
    CheckedFolder folder;
    bool held = false;  // another program holds it: it is emptied, never deleted
    FolderListing listing;
    std::size_t next = 0;         // the listed entry to remove next
    bool keepsSomething = false;  // a link, an unlisted entry, a held entry is left in it or below it
};

// The forms of deletion by handle, the most capable first.
enum class DeleteForm { posixIgnoringReadOnly, posix, plain };

// One removal: its passes over the tree, and what its volume refused.
class Removal {
public:
    Removal(std::string_view path, std::wstring_view recordedName)
        : path_(path), recordedName_(recordedName), buffer_(new std::uint64_t[kListingBytes / sizeof(std::uint64_t)]) {}

    // One pass, depth first, holding the handles of the folders on the way
    // down only. True when the root is gone.
    bool pass();
    // Whether the last pass met something that may pass by itself.
    bool worthAnotherPass() const { return retry_; }

private:
    void take(std::wstring_view name, DWORD listedAttributes);
    CheckedEntry open(std::wstring_view name, OpenUse use, bool& held);
    void keep();
    bool deleted(HANDLE entry, DWORD attributes);
    DWORD markForDeletion(HANDLE entry, DWORD attributes);
    DWORD markPosix(HANDLE entry, DWORD flags);
    FolderListing list(HANDLE folder);
    void note(DWORD code) { retry_ = retry_ || worthRetrying(code); }

    std::string_view path_;
    std::wstring_view recordedName_;
    std::unique_ptr<std::uint64_t[]> buffer_;  // for the listings, 8-byte aligned as the query needs
    FILE_INFORMATION_CLASS listingClass_ = FileIdBothDirectoryInformation;
    DeleteForm form_ = DeleteForm::posixIgnoringReadOnly;
    std::vector<OpenFolder> stack_;  // the folders on the way down, the root first
    bool retry_ = false;
    bool rootLeft_ = false;
};

bool Removal::pass() {
    retry_ = false;
    rootLeft_ = false;
    take({}, 0);  // the root
    while (!stack_.empty()) {
        OpenFolder& open = stack_.back();
        if (open.next < open.listing.entries().size()) {
            const FolderListing::Entry& listed = open.listing.entries()[open.next++];
            take(open.listing.name(listed), listed.attributes);  // `open` is not used after this
            continue;
        }
        const bool keeps = open.keepsSomething || open.held || !deleted(open.folder.handle.get(), 0);
        stack_.pop_back();  // closing the handle removes the folder
        if (keeps) keep();
    }
    return !rootLeft_;
}

// Removes the root (the stack still empty) or the entry `name` of the
// folder on top, listed there with `listedAttributes`: a file or a link at
// once, a folder by going into it.
void Removal::take(std::wstring_view name, DWORD listedAttributes) {
    // Only what was listed as a folder is opened as one; the root may be
    // anything.
    const bool asFile = !stack_.empty() && (listedAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    bool held = false;
    CheckedEntry entry = open(name, asFile ? OpenUse::FileRemoval : OpenUse::FolderRemoval, held);
    if (entry.error != ERROR_SUCCESS) {
        // A folder now where a file was listed is not opened (access
        // denied): the next pass lists it as a folder.
        note(entry.error);
        if (!isGone(entry.error)) keep();
        return;
    }
    // A file to remove is not asked its attributes; the listing's do for
    // its deletion (a read-only one set since fails it, and the next pass
    // lists it again).
    if (asFile) entry.attributes = listedAttributes;
    switch (entry.kind) {
        case EntryKind::Link:  // opened as itself: deleting it leaves its target alone
        case EntryKind::File:
            if (held || !deleted(entry.handle.get(), entry.attributes)) keep();
            return;
        case EntryKind::Elsewhere:
            // A link that the system followed (Wine opens a host symbolic
            // link as its target): left alone.
            keep();
            return;
        case EntryKind::Folder: {
            OpenFolder& folder = stack_.emplace_back();  // `name` is not used after this
            // No path: the removal tells nobody about a folder, and what
            // it opens below is checked against the folder's name.
            folder.folder = asCheckedFolder(std::move(entry), {});
            folder.held = held;
            folder.listing = list(folder.folder.handle.get());
            // Entries that the listing did not reach may still be there.
            if (!folder.listing.complete()) folder.keepsSomething = true;
            if (folderCalls.afterListing != nullptr) folderCalls.afterListing(folder.folder.name, folder.listing);
            return;
        }
    }
}

// Opens the root by its path and record, or the entry `name` of the folder
// on top relative to it; a folder that another program holds without
// sharing deletion, so that it cannot be opened for deleting, is opened to
// be emptied instead (`held`).
CheckedEntry Removal::open(std::wstring_view name, OpenUse use, bool& held) {
    const auto openFor = [&](OpenUse as) {
        return stack_.empty() ? openAndCheck(path_, recordedName_, as) : openChild(stack_.back().folder, name, as);
    };
    CheckedEntry entry = openFor(use);
    held = entry.error == ERROR_SHARING_VIOLATION && use == OpenUse::FolderRemoval;
    if (held) {
        note(entry.error);
        entry = openFor(OpenUse::HeldFolderRemoval);
    }
    return entry;
}

// Something stays: in the folder on top, or the root itself.
void Removal::keep() {
    if (stack_.empty()) {
        rootLeft_ = true;
    } else {
        stack_.back().keepsSomething = true;
    }
}

// Marks an open entry for deletion; it goes when its last handle closes.
// False when it stays.
bool Removal::deleted(HANDLE entry, DWORD attributes) {
    const DWORD code = markForDeletion(entry, attributes);
    note(code);
    return code == ERROR_SUCCESS;
}

// `entry` has DELETE and FILE_WRITE_ATTRIBUTES access; `attributes` are
// its own. The system error code.
DWORD Removal::markForDeletion(HANDLE entry, DWORD attributes) {
    constexpr DWORD kPosixDelete = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
    if (form_ == DeleteForm::posixIgnoringReadOnly) {
        const DWORD code = markPosix(entry, kPosixDelete | FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE);
        if (!refusesClass(code)) return code;
        form_ = DeleteForm::posix;
    }
    // Both of the forms left refuse a read-only entry.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) | FILE_ATTRIBUTE_NORMAL;
        folderCalls.setInformation(entry, FileBasicInfo, &basic, sizeof basic);
    }
    if (form_ == DeleteForm::posix) {
        const DWORD code = markPosix(entry, kPosixDelete);
        if (!refusesClass(code)) return code;
        form_ = DeleteForm::plain;
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    return folderCalls.setInformation(entry, FileDispositionInfo, &disposition, sizeof disposition);
}

DWORD Removal::markPosix(HANDLE entry, DWORD flags) {
    FILE_DISPOSITION_INFO_EX disposition{flags};
    return folderCalls.setInformation(entry, kFileDispositionInfoEx, &disposition, sizeof disposition);
}

// The entries of `folder`, "." and ".." left out. Cut short (see
// FolderListing::complete) by any error but the end of the entries, and by
// an entry that does not lie within what the system wrote.
FolderListing Removal::list(HANDLE folder) {
    FolderListing listing;
    std::wstring name;
    bool restart = true;
    while (true) {
        IO_STATUS_BLOCK status{};
        const NTSTATUS result =
            folderCalls.queryFolder(folder, &status, buffer_.get(), kListingBytes, listingClass_, restart);
        if (result < 0) {  // errors and warnings alike
            const DWORD code = late::RtlNtStatusToDosError(result);
            if (code == ERROR_NO_MORE_FILES) return listing;
            if (restart) {
                // No entry at all, not even "." and "..": a drive root on FAT.
                if (code == ERROR_FILE_NOT_FOUND) return listing;
                if (refusesClass(code) && listingClass_ != FileDirectoryInformation) {
                    listingClass_ = FileDirectoryInformation;
                    continue;
                }
            }
            listing.cutShort(code);
            return listing;
        }
        restart = false;
        const std::size_t bytes = std::min<std::size_t>(status.Information, kListingBytes);
        if (!addEntries(listing, reinterpret_cast<const unsigned char*>(buffer_.get()), bytes,
                        listingClass_ == FileIdBothDirectoryInformation, name)) {
            listing.cutShort(ERROR_INVALID_DATA);
            return listing;
        }
    }
}

}  // namespace

TreeRemoval removeTree(std::string_view path, std::wstring_view recordedName) {
    Removal removal(path, recordedName);
    bool gone = removal.pass();
    for (const DWORD wait : kRetryWaitsMilliseconds) {
        if (!removal.worthAnotherPass()) break;
        folderCalls.sleep(wait);
        gone = removal.pass();
    }
    return gone ? TreeRemoval::complete : TreeRemoval::somethingLeft;
}

}  // namespace qiv::win
