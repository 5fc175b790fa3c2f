// Opening entries as themselves, relative to a checked folder, and the
// check of what was opened: the one place for the native open, its
// option words, the attribute query and the name check.
//
// Threat model. Who can act on the extraction folder and below it:
// - Other programs of the same user, not elevated. In extract only the
//   folder has the ordinary permissions of the temporary folder: they can
//   add, rename and delete entries at any moment (also between two calls
//   of the program), plant links (junctions, symbolic links, mount points;
//   host symbolic links under Wine) and hard links to files they can
//   write. In the install run the folder is open to administrators only
//   where the volume keeps access lists; everything below is the second
//   wall there, and the only one where the descriptor cannot apply.
// - Administrators and SYSTEM: trusted; they could change anything anyway.
// - The user's own settings above the folder (a TEMP through a junction,
//   a symbolic link or a mount point, or written as an 8.3 alias): the
//   system follows them once, when the folder is made, and they decide
//   where it is made; that is the user's choice, not an attack. But the
//   same user's programs can retarget such a link at any moment (a
//   junction needs no rights to make or retarget), so they decide nothing
//   after that: the folder then goes by its final path alone (below).
// What each defence stops:
// - Create and hold in one call (createAndHold): there is no moment in
//   which the new folder exists unheld, so it cannot be swapped for a link
//   before the program holds it; the hold shares no deleting, so nobody
//   renames or deletes it while it is held.
// - The root's record, the name its own handle gives when it is made:
//   fresh by construction, so everything below is checked against it, and
//   its removal finds it again by it (openAndCheck).
// - The final path (pathForOthers, final_path.hpp): right after it is
//   made, the folder is named as the system resolves it from the held
//   handle, with every link above it resolved, and that path is checked
//   to open, by the Win32 rules another program parses it by, to the very
//   folder held (file identity; the system's name where the volume keeps
//   no file ids), and checked so once more when the extraction is done,
//   right before the folder is handed on. The utility's command line, the walk that counts the
//   packages, the messages and the removal all use that path and no
//   other. Every folder on it is a real folder, and Windows renames no
//   folder while an entry below it is open (the hold is one), so while
//   the folder is held the path keeps naming it: a link above TEMP
//   retargeted after the folder was made changes neither what the
//   elevated utility installs nor what the removal empties. A folder for
//   which the system gives no such path (the query refused, or a path
//   that opens to another folder or to none) is removed again and not
//   used: the extraction fails before the utility starts.
// - Every child opened relative to its checked folder's handle, by one
//   name without separators: no path is resolved twice, so a swap above
//   an entry after its check cannot redirect what follows.
// - FILE_OPEN_REPARSE_POINT: a link is opened as itself, never followed
//   (kind Link; to remove a file, a link is removed alike and not told
//   apart), on every use.
// - The name check (the handle's name against the folder's and the
//   child's): what was opened is where it was asked for; this catches the
//   links that the system follows in spite of the option (Wine follows
//   host links) and entries that are not where they seem.
// - Folders to write in stay open, shared for reading and writing only,
//   while the writer works below them: nobody renames them away.
// - New files are created, never opened (FILE_CREATE); an existing file is
//   reused only when it has exactly one link, so a hard link planted at a
//   member's name to a file outside is never written through; output files
//   are shared with no one while written.
// - Nothing is made with a name longer than every system gives back
//   (kLongestMadeName), and an existing entry whose name cannot be asked
//   is not used: what the writer makes, the removal can check and remove.
// - The removal deletes each entry through its own handle, opened as
//   itself: a link goes as the link, a hard link as this one name (the
//   file keeps its others), and a link that the system followed all the
//   same (kind Elsewhere) is left where it is.
// Why OBJ_DONT_REPARSE is not set. It refuses any reparse point met while
// a name is parsed, where FILE_OPEN_REPARSE_POINT covers the last piece
// only (Rust's standard library and Go's os.Root set it, and open again
// without it where it is refused). Here every open below the root parses
// one piece, relative to a checked folder's handle, so
// FILE_OPEN_REPARSE_POINT covers all there is to parse; and the opens by
// path, of the root, must follow the user's settings above it (a TEMP
// through a junction), which the flag would refuse. It would add nothing,
// and cost a second open where it is refused (the releases of Windows 10
// before the flag came answer it as an invalid parameter).
// What this does not stop:
// - The utility resolves the final path's text itself, after the last
//   check: only a rename of a folder on that path could change what it
//   finds. Windows refuses that while the folder is held; Wine does not (a
//   folder above a held one renames there, and the extraction's last check
//   then fails), so under Wine a program of the user that renames a folder
//   on the path and puts a link in its place between that check and the
//   utility's start (the count of the packages) still redirects the
//   utility.
// - A file system that names an opened entry only relative to the folder
//   it was opened from is checked by that last piece (namedAt): there the
//   check cannot tell an entry that is not where it seems from one that
//   is, and FILE_OPEN_REPARSE_POINT alone keeps links out. Windows' file
//   systems and Wine give the name from the volume's root; the fallback
//   keeps such a file system usable rather than refusing every entry on it.
// - Wine opens a host symbolic link as its target whatever the options
//   (the name check tells: nothing is written or deleted through it), and
//   can delete one only through it: the removal leaves it there, with the
//   folders above it, where Windows would delete the link itself.
// - Wine names an entry whose name ends in a dot or a space, opened
//   through a handle, without those last dots and spaces, so the name
//   check takes it for an entry elsewhere: under Wine the removal leaves
//   it, with what it holds and the folders above it, where Windows names
//   it as it is and removes it. The writer makes no such name (the member
//   names' check refuses it, core/names.hpp); only another program puts
//   one in the folder.
// - In extract only, another program of the user can change what was
//   written once the writer has closed it, and hold or add entries so that
//   the removal leaves them (after its retries): the folder is the user's.
//   Nothing it does makes the program write or delete outside the folder.
// The walk that finds the packages (packages/find_infs.cpp) has a link
// rule of its own (isWalkableFolder, core/names.hpp): it lists by path and
// does not go into a folder that is a link (a name surrogate: symbolic
// link, junction, mount point; or tag 0, a host link under Wine), but goes
// into a folder with any other reparse point (a cloud file placeholder, a
// deduplicated folder), which is a folder the user keeps. The writer and
// the removal take every reparse point for a link and go through none. The
// two differ because the walk only reads names: on the user's own disc,
// whose links are the user's, and in the extraction folder, which in the
// install run only administrators may change; in extract only, a program
// that swaps a folder for a link between its listing and the walk into it
// changes no more than the count that the program reports. The writer and
// the removal write and delete, in the install run with an
// administrator's rights, and what they went through would be written or
// deleted elsewhere.
#include "win/extraction_folder/checked_open.hpp"

#include <cstddef>

#include "win/base/file_system.hpp"
#include "win/base/folder_listing.hpp"
#include "win/base/late_bind.hpp"
#include "win/base/system_error.hpp"
#include "win/extraction_folder/folder_calls.hpp"

namespace qiv::win {
namespace {

// An access that takes part in sharing checks (attribute access alone is
// left out of them), shared for reading and writing but not deleting.
constexpr ACCESS_MASK kHeldFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ULONG kHeldFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Output files: written, their attributes read for the check.
constexpr ACCESS_MASK kOutputAccess = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
constexpr ACCESS_MASK kRemovalAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

// The native arguments of one use.
struct NativeUse {
    ACCESS_MASK access;
    ULONG sharing;
    ULONG disposition;
    ULONG options;
};

NativeUse nativeUse(OpenUse use) {
    switch (use) {
        case OpenUse::FolderToWriteIn:
            return {kHeldFolderAccess, kHeldFolderSharing, FILE_OPEN_IF, FILE_DIRECTORY_FILE};
        case OpenUse::NewFile: return {kOutputAccess, 0, FILE_CREATE, FILE_NON_DIRECTORY_FILE};
        case OpenUse::ExistingFile: return {kOutputAccess, 0, FILE_OPEN, FILE_NON_DIRECTORY_FILE};
        case OpenUse::FolderRemoval:
            return {kRemovalAccess | FILE_LIST_DIRECTORY | FILE_TRAVERSE, kShareAll, FILE_OPEN,
                    FILE_OPEN_FOR_BACKUP_INTENT};
        case OpenUse::HeldFolderRemoval:
            return {kHeldFolderAccess, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT};
        case OpenUse::FileRemoval: break;
    }
    return {kRemovalAccess, kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT};
}

// The counted form of `text` that the native call takes; it points into
// `text`, which must outlive it.
UNICODE_STRING countedText(std::wstring_view text) {
    UNICODE_STRING counted;
    counted.Buffer = const_cast<PWSTR>(text.data());
    counted.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    counted.MaximumLength = counted.Length;
    return counted;
}

// The one NtCreateFile: `name` relative to `folder` (null: `name` is a
// native absolute path), the last component opened as itself when it is a
// link, synchronous I/O.
CheckedEntry nativeOpen(HANDLE folder, std::wstring_view name, const NativeUse& use, PSECURITY_DESCRIPTOR descriptor) {
    CheckedEntry opened;
    if (name.size() > 32767) {
        opened.error = ERROR_FILENAME_EXCED_RANGE;
        return opened;
    }
    UNICODE_STRING text = countedText(name);
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, descriptor);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const NTSTATUS result =
        folderCalls.createFile(&handle, use.access | SYNCHRONIZE, &object, &status, use.sharing, use.disposition,
                               use.options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT);
    if (result < 0) {
        opened.error = late::RtlNtStatusToDosError(result);
        return opened;
    }
    opened.handle.reset(handle);
    opened.created = status.Information == FILE_CREATED;
    return opened;
}

bool sameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Asks the opened entry what it is and decides its kind against
// `expected` (empty: the entry is fresh, its own name is the record). On
// a failed query the handle goes and the error stays.
void check(CheckedEntry& entry, std::wstring_view expected, OpenUse use) {
    // The name first, since every use asks it; then the attributes, except
    // for a file to remove: opened as no folder, it is a file or a link as
    // itself, and deleting either through its handle removes this one name,
    // so only its name decides (its attributes stay 0). Both answers
    // describe what this handle opened, so their order changes nothing:
    // Windows asks the opened file object for both; Wine gives the host path
    // it worked out when the handle was opened and the attributes of the
    // host file behind the handle. (A removal test that at times left a
    // folder unentered with this order had its folder handle closed under
    // it by the tests' own start of a host program: tests/support/files.cpp.)
    std::wstring named;
    DWORD code = folderCalls.queryName(entry.handle.get(), named);
    FILE_BASIC_INFO basic{};
    if (code == ERROR_SUCCESS && use != OpenUse::FileRemoval) {
        code = folderCalls.queryInformation(entry.handle.get(), FileBasicInfo, &basic, sizeof basic);
    }
    FILE_STANDARD_INFO standard{};
    if (code == ERROR_SUCCESS && use == OpenUse::ExistingFile) {
        code = folderCalls.queryInformation(entry.handle.get(), FileStandardInfo, &standard, sizeof standard);
    }
    if (code != ERROR_SUCCESS) {
        entry.handle.reset();
        entry.error = code;
        return;
    }
    entry.attributes = basic.FileAttributes;
    entry.name = expected.empty() ? std::move(named) : std::wstring(expected);
    if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        entry.kind = EntryKind::Link;
    } else if (!expected.empty() && !namedAt(named, expected)) {
        entry.kind = EntryKind::Elsewhere;
    } else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
        entry.kind = EntryKind::Folder;
    } else if (use == OpenUse::ExistingFile && standard.NumberOfLinks != 1) {
        entry.kind = EntryKind::Elsewhere;
    } else {
        entry.kind = EntryKind::File;
    }
}

// The native form of "\\?\C:\x" and "\\?\UNC\server\share\x" is "\??\..."
// with the rest unchanged; empty for a path that names nothing.
std::wstring nativePath(std::string_view path) {
    const std::wstring extended = extendedPath(path);
    if (extended.rfind(L"\\\\?\\", 0) != 0 || namesNothing(extended)) return {};
    return L"\\??\\" + extended.substr(4);
}

// Whether `use` may create the entry it opens.
bool creates(OpenUse use) { return use == OpenUse::FolderToWriteIn || use == OpenUse::NewFile; }

}  // namespace

CheckedEntry openChild(const CheckedFolder& folder, std::wstring_view name, OpenUse use) {
    // A name with a separator or a NUL, or a name of the folder itself or
    // the one above, would reach past the one entry.
    if (name.empty() || isDotEntry(name) || namesNothing(name) ||
        name.find_first_of(L"\\/") != std::wstring_view::npos) {
        CheckedEntry refused;
        refused.error = ERROR_INVALID_NAME;
        return refused;
    }
    std::wstring expected = childPath(folder.name, name);
    if (creates(use) && expected.size() > kLongestMadeName) {
        CheckedEntry refused;
        refused.error = ERROR_FILENAME_EXCED_RANGE;
        return refused;
    }
    CheckedEntry entry = nativeOpen(folder.handle.get(), name, nativeUse(use), nullptr);
    if (entry.error != ERROR_SUCCESS) return entry;
    if (entry.created) {
        // Made just now, relative to a checked folder, with the kind's
        // option: in its place by construction, and named by every system.
        entry.kind = use == OpenUse::FolderToWriteIn ? EntryKind::Folder : EntryKind::File;
        entry.attributes = use == OpenUse::FolderToWriteIn ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        entry.name = std::move(expected);
        return entry;
    }
    check(entry, expected, use);
    return entry;
}

CheckedEntry createAndHold(std::string_view path, PSECURITY_DESCRIPTOR descriptor) {
    const std::wstring native = nativePath(path);
    if (native.empty()) {
        CheckedEntry refused;
        refused.error = ERROR_INVALID_NAME;
        return refused;
    }
    const NativeUse hold{kHeldFolderAccess, kHeldFolderSharing, FILE_CREATE,
                         FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT};
    CheckedEntry entry = nativeOpen(nullptr, native, hold, descriptor);
    if (entry.error == ERROR_SUCCESS) check(entry, {}, OpenUse::FolderToWriteIn);
    return entry;
}

CheckedEntry openAndCheck(std::string_view path, std::wstring_view recordedName, OpenUse use) {
    const std::wstring native = nativePath(path);
    if (native.empty() || recordedName.empty()) {
        CheckedEntry refused;
        refused.error = ERROR_INVALID_NAME;
        return refused;
    }
    CheckedEntry entry = nativeOpen(nullptr, native, nativeUse(use), nullptr);
    if (entry.error == ERROR_SUCCESS) check(entry, recordedName, use);
    return entry;
}

CheckedFolder asCheckedFolder(CheckedEntry entry, std::string path) {
    return {std::move(entry.handle), std::move(entry.name), std::move(path)};
}

Result<CheckedFolder> folderInItsPlace(CheckedEntry entry, std::string path) {
    if (entry.error != ERROR_SUCCESS) return osError("mkdir", path, entry.error);
    if (entry.kind != EntryKind::Folder) return osError("mkdir", path, kNotInItsPlace);
    return asCheckedFolder(std::move(entry), std::move(path));
}

bool namedAt(std::wstring_view reported, std::wstring_view expected) {
    if (!reported.empty() && reported.front() != L'\\') {
        const std::size_t separator = expected.find_last_of(L'\\');
        if (separator != std::wstring_view::npos) expected.remove_prefix(separator + 1);
    }
    return sameName(reported, expected);
}

}  // namespace qiv::win
