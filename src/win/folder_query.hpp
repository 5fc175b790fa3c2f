// The directory query on an open folder: the one system call that a
// listing by handle makes. It is a replaceable function so that the tests
// can answer in place of the file system what volumes answer that Wine
// does not imitate (FAT's classes, a redirector without the IdBoth ones, a
// query that fails part way); the program always passes the real call.
#pragma once

#include <functional>

#include "win/windows.hpp"

#include <winternl.h>

namespace qiv::win {

enum class FolderScan { fromStart, onwards };

// NtQueryDirectoryFile's arguments that a listing varies: the folder, the
// status block that gets the bytes written, the buffer and its size, the
// entry class, and whether the scan starts again.
using FolderQuery = std::function<NTSTATUS(HANDLE folder, IO_STATUS_BLOCK* status, void* buffer, ULONG size,
                                           FILE_INFORMATION_CLASS entryClass, FolderScan scan)>;

// NtQueryDirectoryFile itself: all entries, as many as fit.
NTSTATUS queryFolderBySystem(HANDLE folder, IO_STATUS_BLOCK* status, void* buffer, ULONG size,
                             FILE_INFORMATION_CLASS entryClass, FolderScan scan);

}  // namespace qiv::win
