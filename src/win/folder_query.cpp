// The system's directory query.
#include "win/folder_query.hpp"

#include "win/late_bind.hpp"

namespace qiv::win {

NTSTATUS queryFolderBySystem(HANDLE folder, IO_STATUS_BLOCK* status, void* buffer, ULONG size,
                             FILE_INFORMATION_CLASS entryClass, FolderScan scan) {
    // No event or completion routine is passed, so the caller has the returned status and the
    // status block to go by; fromStart rewinds the handle's scan.
    return late::NtQueryDirectoryFile(folder, nullptr, nullptr, nullptr, status, buffer, size, entryClass, FALSE,
                                      nullptr, scan == FolderScan::fromStart ? TRUE : FALSE);
}

}  // namespace qiv::win
