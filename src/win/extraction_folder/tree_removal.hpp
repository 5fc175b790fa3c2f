// The removal of a folder tree by handle: how the program removes its
// extraction folder, and all it removes.
#pragma once

#include <string_view>

namespace qiv::win {

// Whether something was left, for the tests: the program does not ask.
enum class TreeRemoval { complete, somethingLeft };

// Removes a folder with everything in it, by handle: never through a link
// (a link found in the tree is removed as an entry, or left where the
// system cannot remove it without following it). The folder at `path` is
// checked against `recordedName`, the name its own handle gave when it was
// made (createAndHold). Best effort; a tree that another program holds a
// file or a folder of is tried again for about two seconds, and then
// everything is gone but what is held and the folders above it.
TreeRemoval removeTree(std::string_view path, std::wstring_view recordedName);

}  // namespace qiv::win
