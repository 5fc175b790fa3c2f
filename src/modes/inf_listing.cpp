/*
 * Prints paths in the order given, duplicates included; an empty list prints nothing.
 */
#include "modes/inf_listing.hpp"

#include "core/path_text.hpp"

namespace qiv {

void printInfListing(const std::vector<std::string>& infs, System& system) {
    for (const std::string& path : infs) system.print("    " + toForwardSlashes(path) + "\n");
}

}  // namespace qiv
