// Opening the entries of a folder tree that the program made, each as
// itself, relative to a folder that was checked before, and saying by the
// handle what was opened. The writer, the removal and the adoption of the
// extraction folder are each a switch on the kind that this code reports;
// the threat model is written at the top of checked_open.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "win/base/handle.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {

// What an opened entry is, as its handle tells.
enum class EntryKind {
    Folder,     // a real folder in its place
    File,       // a plain file in its place (for ExistingFile: with one link)
    Link,       // a link of any kind, opened as itself (for FileRemoval:
                // reported as File, since it goes the same way)
    Elsewhere,  // named by the system somewhere other than where it was
                // opened (a link the system followed: Wine opens a host
                // link as its target), or for ExistingFile a file that
                // has more names than this one (a hard link)
};

// What an entry is opened for; each use has its own access, sharing and
// creation rule.
enum class OpenUse {
    // A folder to make or enter and write below: opened if it exists,
    // else created; held (shared for reading and writing, not deleting)
    // while the handle stays open, so it cannot be renamed away.
    FolderToWriteIn,
    // A new file to write: created, never an entry that exists already;
    // shared with no one.
    NewFile,
    // An existing file to truncate and write: shared with no one.
    ExistingFile,
    // A folder to list and delete, and a file or link to delete: every
    // kind of sharing, so that the program's own removal meets no
    // conflict with a reader. A file to delete is opened as no folder
    // (a folder there fails with ERROR_ACCESS_DENIED) and only its name
    // is asked: its attributes stay 0.
    FolderRemoval,
    FileRemoval,
    // A folder that another program holds without sharing deletion, so
    // that it cannot be opened for deleting: opened to list it and delete
    // what it holds, with every kind of sharing.
    HeldFolderRemoval,
};

// A folder that was opened and checked: its handle (the one the entries
// below it are opened relative to), the system's name for it against
// which those entries are checked, and the program's path for it (for
// messages; empty in the removal, which writes none).
struct CheckedFolder {
    UniqueHandle handle;
    std::wstring name;
    std::string path;
};

// One open and its check. When `error` is not ERROR_SUCCESS the handle is
// invalid and nothing else holds. Otherwise `kind` tells what the handle
// opened, `attributes` are its attributes (not asked for FileRemoval) and
// `name` is where it was expected, the name the system gave matching it
// for Folder and File.
struct CheckedEntry {
    UniqueHandle handle;
    EntryKind kind = EntryKind::Elsewhere;
    DWORD attributes = 0;
    DWORD error = ERROR_SUCCESS;
    bool created = false;
    std::wstring name;
};

// The longest name, as the system gives it for a handle (the volume's
// device or drive and the path from its root), of an entry that a use
// which creates may open (FolderToWriteIn, NewFile): ERROR_FILENAME_EXCED_RANGE
// beyond it. Every system gives such a name back, so the removal can
// check all that the writer made: Windows names entries up to 32767
// characters, Wine as long as the host's path stays below the host's
// limit (4096 bytes, this name in UTF-8 plus the path of Wine's drive).
// Beyond 260 characters, as the extraction must, and far beyond what the
// installation utility reads.
constexpr std::size_t kLongestMadeName = 1024;

// Opens `name` (one name: no separator, no NUL) in `folder` for `use`,
// with a link opened as itself, and checks what was opened: an entry that
// this call created is in its place by construction; an existing one is
// asked for its attributes, its name and, for ExistingFile, its links.
CheckedEntry openChild(const CheckedFolder& folder, std::wstring_view name, OpenUse use);

// Creates the folder at `path` with `descriptor` (null: the system's
// default security) and opens it as a hold, in one call: the folder is
// held from the moment it exists, so nobody can swap it before the hold.
// A link above it is the user's setting and is followed as the system
// follows it. The name the new folder's own handle reports is its record:
// everything below it is checked against that name, and its removal
// checks it again (openAndCheck). ERROR_ALREADY_EXISTS when the name is
// taken.
CheckedEntry createAndHold(std::string_view path, PSECURITY_DESCRIPTOR descriptor);

// Opens the entry at `path` as itself (links above it followed as the
// system follows them, a link at it never) for `use`, and checks it
// against `recordedName`, the name that createAndHold reported when it
// made the folder.
CheckedEntry openAndCheck(std::string_view path, std::wstring_view recordedName, OpenUse use);

// The checked folder that an entry of kind Folder opened; `path` is the
// program's path for it.
CheckedFolder asCheckedFolder(CheckedEntry entry, std::string path);

// The checked folder that `entry` opened, for a folder at `path` that the
// program makes or enters: "mkdir PATH: MESSAGE" with the open's error, or
// with kNotInItsPlace for anything but a real folder in its place.
Result<CheckedFolder> folderInItsPlace(CheckedEntry entry, std::string path);

// The error code for an entry that is not a real folder or file in its
// place: "The name of the file cannot be resolved by the system."
constexpr DWORD kNotInItsPlace = ERROR_CANT_RESOLVE_FILENAME;

// Whether the name the system gave for an opened entry is the expected
// one. The name runs from the volume's root ("\Users\..."); a file system
// that gives only the name relative to the folder it was opened from is
// compared by that last piece.
bool namedAt(std::wstring_view reported, std::wstring_view expected);

}  // namespace qiv::win
