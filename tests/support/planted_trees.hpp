// Small folder trees written as lines, so that a table of cases says what
// lies where, links and hard links to something outside the tree
// included. A tree is planted in a scratch folder of its own: its root is
// the folder "tree", and beside it lies "outside", which links and hard
// links may lead to and which no case may change. A line names an entry
// below the root, with '/':
//   "pkg/"                          a folder
//   "pkg/a.inf"                     a file whose text is its line ("pkg/a.inf")
//   "pkg/a.inf [read-only]"         the same, read-only
//   "pkg/link -> outside"           a link to what the name after the arrow names
//   "pkg/hard.inf => outside/victim.inf"  a second name of that file
// Folders on the way are made as needed. What an arrow names is below the
// scratch folder: "outside", "outside/victim.inf", "outside/sub", or an
// entry of the tree itself ("tree/pkg"). A link is a host symbolic link,
// which Wine shows as a folder with a reparse tag of 0 and which can be
// made under Wine only (linksCanBePlanted). Outside holds:
//   outside/victim.inf      "precious"
//   outside/sub/deeper.sys  "keep me too"
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/files.hpp"

namespace qiv::test {

// Whether a line plants a link (one with "->").
bool plantsALink(std::string_view line);

class PlantedTree {
public:
    explicit PlantedTree(const std::vector<std::string>& lines = {});
    // Removes the links it planted (Wine can remove a host link only
    // through the host), then the scratch folder goes with the rest.
    ~PlantedTree();
    PlantedTree(const PlantedTree&) = delete;
    PlantedTree& operator=(const PlantedTree&) = delete;

    // Host symbolic links can be made here: under Wine only.
    bool linksCanBePlanted() const;

    // Plants one more line, during a test too (a link where a folder was).
    // False, with a test failure, when it could not be planted.
    bool plant(std::string_view line);

    const std::string& root() const { return root_; }
    // The root joined with a path below it ('/' or '\'); "" is the root.
    std::string at(std::string_view relative) const;
    const ScratchFolder& scratch() const { return scratch_; }

    // What lies below the root now, as listTree gives it.
    std::vector<std::string> left() const { return listTree(root_); }
    // Whether outside is as it was planted: the same entries, the same text.
    ::testing::AssertionResult outsideUnchanged() const;

private:
    ScratchFolder scratch_;
    std::string root_;
    std::vector<std::string> links_;
};

}  // namespace qiv::test
