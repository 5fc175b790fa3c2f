// Listing folders through their open handles, for the removal: what is
// listed is the folder that was opened and checked, whatever happens to
// its name meanwhile.
#pragma once

#include <cstdint>
#include <memory>

#include "win/folder_listing.hpp"
#include "win/folder_query.hpp"
#include "win/windows.hpp"

namespace qiv::win {

// Lists one folder after another through one 64 KiB buffer, the most that
// Windows 8.1 and earlier take. Entries come as FileIdBothDirectoryInformation
// (with the reparse tag); where a file system refuses that class (RDP
// client drives, SMB1 redirectors), as FileDirectoryInformation, which
// every file system answers, without the tag: an entry with the
// reparse-point attribute then lists as a link. The refusal is remembered
// for the folders that follow, which lie on the same volume.
class FolderLister {
public:
    explicit FolderLister(FolderQuery query = queryFolderBySystem);

    // The entries of `folder`, "." and ".." left out. Cut short (see
    // FolderListing::complete) by any error but the end of the entries, and
    // by an entry that does not lie within what the system wrote.
    FolderListing list(HANDLE folder);

private:
    FolderQuery query_;
    FILE_INFORMATION_CLASS entryClass_ = FileIdBothDirectoryInformation;
    std::unique_ptr<std::uint64_t[]> buffer_;  // 8-byte aligned, as the query needs
};

}  // namespace qiv::win
