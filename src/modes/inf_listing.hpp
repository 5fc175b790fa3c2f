// The on-screen listing of an INF list, shared by the report modes.
#pragma once

#include <string>
#include <vector>

#include "modes/system.hpp"

namespace qiv {

// One line per path: four spaces, the path with forward slashes.
void printInfListing(const std::vector<std::string>& infs, System& system);

}  // namespace qiv
