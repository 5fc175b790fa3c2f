// The system calls that the folder code decides on, in one table: the
// native open of an entry, what an open handle is (its attributes, its links, its name), a folder's entries
// by its handle, an entry's deletion by its handle, what a folder's volume
// keeps, the removal's wait before another pass, the path that names an
// open folder for other programs, and a hook between a folder's listing
// and the opening of its entries. The table is constant-initialised with the system's calls, as
// the late-bound table is, and the program never changes it; the tests
// replace rows of it for a while (folder_calls_probe.hpp), to answer as
// volumes and systems that Wine does not imitate and to act between a
// listing and the opens that follow it.
#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/volume_query.hpp"

#include <winternl.h>

namespace qiv::win {

class FolderListing;

// FileDispositionInfoEx, by its number in the SDK: MinGW's header hides the
// name behind a version test that no _WIN32_WINNT value passes.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// NtCreateFile, with no allocation size, no extended attributes and
// FILE_ATTRIBUTE_NORMAL for what it creates: the one native open of the
// folder code (checked_open.cpp), which asks for links to be opened as
// themselves.
NTSTATUS systemCreateFile(HANDLE* handle, ACCESS_MASK access, OBJECT_ATTRIBUTES* object, IO_STATUS_BLOCK* status,
                          ULONG sharing, ULONG disposition, ULONG options);
// GetFileInformationByHandleEx, with its error code as the value
// (ERROR_SUCCESS).
DWORD systemInformationQuery(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size);
// The name of the object that `handle` opened, into `name`, as the object
// manager gives it (NtQueryObject): its volume's device and the path from
// the volume's root, whatever links led to it ("\Device\HarddiskVolume3\Users\x",
// under Wine "\??\C:\users\x"). Its error code as the value.
DWORD systemNameQuery(HANDLE handle, std::wstring& name);
// NtQueryDirectoryFile on an open folder: entries of `entryClass`, as many
// as fit, from the first one when `restart`.
NTSTATUS systemFolderQuery(HANDLE folder, IO_STATUS_BLOCK* status, void* buffer, ULONG size,
                           FILE_INFORMATION_CLASS entryClass, bool restart);
// SetFileInformationByHandle, with its error code as the value.
DWORD systemInformationSetting(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size);
// Sleep.
void systemSleep(DWORD milliseconds);
// GetFinalPathNameByHandleW with VOLUME_NAME_DOS, normalized: the path of
// the file that `handle` opened, every link on the way resolved
// ("\\?\C:\Users\x", "\\?\UNC\server\share\x"), into `path`. Its error
// code as the value.
DWORD systemFinalPathQuery(HANDLE handle, std::wstring& path);

// What a system or a file system answers for an information class, or a
// form of one, that it lacks.
inline bool refusesClass(DWORD code) {
    return code == ERROR_INVALID_PARAMETER || code == ERROR_INVALID_LEVEL || code == ERROR_NOT_SUPPORTED ||
           code == ERROR_INVALID_FUNCTION;
}

// The rows, each with the arguments of the system's call above it (the
// volume's: volume_query.hpp).
struct FolderCalls {
    NTSTATUS (*createFile)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*, ULONG, ULONG, ULONG);
    DWORD (*queryInformation)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, void*, DWORD);
    DWORD (*queryName)(HANDLE, std::wstring&);
    NTSTATUS (*queryFolder)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, FILE_INFORMATION_CLASS, bool);
    DWORD (*setInformation)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, void*, DWORD);
    Result<VolumeFacts> (*queryVolume)(const std::string& folder);
    // The removal's wait before another pass over what was held.
    void (*sleep)(DWORD milliseconds);
    DWORD (*queryFinalPath)(HANDLE, std::wstring&);
    // Called by the removal once a folder is listed, before any of its
    // entries is opened, with the system's name for the folder (the one its
    // check expected: its record for the root, the checked folder's name
    // and the listed name below) and the listing; null in the program.
    void (*afterListing)(std::wstring_view folderName, const FolderListing& listing);
};

// Never written by the program, so no state of its own: what it holds is
// fixed at compile time, as the late-bound table's names are.
inline constinit FolderCalls folderCalls{
    systemCreateFile,  systemInformationQuery,   systemNameQuery,
    systemFolderQuery, systemInformationSetting, systemVolumeQuery,
    systemSleep,       systemFinalPathQuery,     nullptr,
};

}  // namespace qiv::win
