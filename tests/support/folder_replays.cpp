#include "support/folder_replays.hpp"

#include <algorithm>

namespace qiv::test {

decltype(win::FolderCallReplacements::queryFolder) ReplayedVolume::query() {
    return [this](HANDLE folder, IO_STATUS_BLOCK* status, void* buffer, ULONG size, FILE_INFORMATION_CLASS entryClass,
                  bool restart) -> NTSTATUS {
        asked_.push_back(entryClass);
        if (std::find(answered_.begin(), answered_.end(), entryClass) == answered_.end()) return refusal_;
        return win::systemFolderQuery(folder, status, buffer, size, entryClass, restart);
    };
}

}  // namespace qiv::test
