/*
 * Passes directory queries for chosen entry classes to the system and refuses the others with a
 * fixed status.
 */
#include "support/folder_replays.hpp"

#include <algorithm>

namespace qiv::test {

win::FolderQuery ReplayedVolume::query() {
    return [this](HANDLE folder, IO_STATUS_BLOCK* status, void* buffer, ULONG size, FILE_INFORMATION_CLASS entryClass,
                  win::FolderScan scan) -> NTSTATUS {
        // Recorded before the check, so refused classes count as asked too.
        asked_.push_back(entryClass);
        if (std::find(answered_.begin(), answered_.end(), entryClass) == answered_.end()) return refusal_;
        return win::queryFolderBySystem(folder, status, buffer, size, entryClass, scan);
    };
}

}  // namespace qiv::test
