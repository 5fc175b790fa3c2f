// The removal of a folder tree by handle (win::removeTree), with the
// system calls that it decides on replaceable: the tests answer in place
// of volumes that Wine does not imitate, and look into the removal between
// the listing of a folder and the opening of its entries. The program
// passes the real calls.
#pragma once

#include <functional>
#include <string_view>

#include "win/entry_deleter.hpp"
#include "win/file_system.hpp"
#include "win/folder_query.hpp"

namespace qiv::win {

struct TreeRemovalCalls {
    FolderQuery queryFolder = queryFolderBySystem;
    FileInformationSetter setInformation = setFileInformationBySystem;
    // Called with a folder's path once the folder has been listed, before
    // any entry of the listing is opened; nothing by default.
    std::function<void(std::string_view folder)> afterListing;
};

TreeRemoval removeTreeWith(std::string_view path, std::wstring_view recordedName, const TreeRemovalCalls& calls);

}  // namespace qiv::win
