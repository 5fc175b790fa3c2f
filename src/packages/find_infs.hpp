// Driver packages in a folder tree.
#pragma once

#include <string>
#include <vector>

namespace qiv {

// The .inf files under `root`, relative to it, in walk order: entries of
// each folder sorted byte by byte (UTF-8), a folder's whole tree before
// its next sibling, links never followed. Obstacles only shorten the list.
std::vector<std::string> findInfs(const std::string& root);

}  // namespace qiv
