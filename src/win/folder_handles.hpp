// Opening entries by handle, relative to a folder that was opened and
// checked before, and checking by the handle what was opened. Nothing
// here resolves a path a second time, so an entry swapped for a link
// after the check cannot redirect what follows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "win/handle.hpp"
#include "win/windows.hpp"

namespace qiv::win {

// What an open handle says of itself. `finalPath` is the system's name for
// the object from the root of its volume ("\Users\x\..."), built on the
// name the folder it was opened from has; under Wine a host symbolic link
// opens as its target, so a name other than the expected one tells a link.
struct OpenedEntry {
    DWORD attributes = 0;
    std::wstring finalPath;
};

std::optional<OpenedEntry> describe(HANDLE handle);

// A folder entry that the program may walk into or write below: a folder,
// no reparse point of any kind, at the place it was opened by.
bool isRealFolderAt(const OpenedEntry& entry, std::wstring_view expectedFinalPath);

// A file that the program may overwrite or delete as a file: no folder, no
// reparse point, at the place it was opened by.
bool isPlainFileAt(const OpenedEntry& entry, std::wstring_view expectedFinalPath);

// `folder`'s final path with one more name.
std::wstring childFinalPath(std::wstring_view folderFinalPath, std::wstring_view name);

// Where the entry at `path` should be: its parent folder as the system
// names it, with the last piece of `path`. Nullopt when the parent cannot
// be opened and described (the thread's last error says why).
std::optional<std::wstring> expectedFinalPath(std::string_view path);

// The error code for a folder entry that is a link, or otherwise not where
// the program expects it: "The name of the file cannot be resolved by the
// system."
constexpr DWORD kNotARealEntry = ERROR_CANT_RESOLVE_FILENAME;

// NtCreateFile of `name` relative to `folder` (never through a link on the
// way: there is no way), with the link itself opened when `name` is one.
// `disposition` and `options` are the native ones (FILE_OPEN, FILE_CREATE,
// FILE_DIRECTORY_FILE, ...); FILE_OPEN_REPARSE_POINT and synchronous I/O
// are always added. The system error code on failure.
struct RelativeOpen {
    UniqueHandle handle;
    DWORD error = ERROR_SUCCESS;
    bool created = false;
};

RelativeOpen openRelative(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG shareAccess,
                          ULONG disposition, ULONG options);

// The access and sharing of a hold on a folder: an access that takes part
// in sharing checks (a handle with attribute access only is left out of
// them), sharing for reading and writing but not for deleting. While such
// a handle is open nobody can rename or delete the folder, and everyone
// can still list it and work below it.
constexpr ACCESS_MASK kHoldAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ULONG kHoldSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens a path as itself (a link is not followed) for its attributes and
// final path, with every kind of sharing. Invalid on failure.
UniqueHandle openForInspection(const std::wstring& extendedPath, ACCESS_MASK access);

}  // namespace qiv::win
