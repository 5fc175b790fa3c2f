// Not part of the program's interface: the removal of a tree with a look
// into it between the listing of a folder and the opening of its entries,
// where a test swaps an entry for a link. The program calls removeTree.
#pragma once

#include <functional>
#include <string_view>

namespace qiv::win {

// Called with a folder's path once the folder has been listed, before any
// entry of the listing is opened.
using AfterListing = std::function<void(std::string_view folder)>;

void removeTreeObserved(std::string_view path, const AfterListing& afterListing);

}  // namespace qiv::win
