// The extraction folder while the program uses it: held open so that
// nobody can rename or delete it, and written below only by handle, each
// entry checked as checked_open.hpp says, so that nothing the program
// makes passes through a link.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/extraction_folder.hpp"
#include "core/held_folders.hpp"
#include "core/result.hpp"
#include "win/checked_open.hpp"
#include "win/handle.hpp"

namespace qiv::win {

// The held root of a tree the program writes: the hold, the name its own
// handle gave when it was made (everything below is checked against it,
// and its removal checks it again), and the program's path for it.
class GuardedFolder final : public FolderHold {
public:
    explicit GuardedFolder(CheckedFolder root) : root_(std::move(root)) {}

    const std::string& path() const { return root_.path; }
    const CheckedFolder& folder() const { return root_; }
    const std::wstring& recordedName() const { return root_.name; }

private:
    CheckedFolder root_;
};

// Makes folders and files below a guarded folder, each relative to the
// handle of its checked parent. An existing entry that is not a real
// folder or file in its place (a link of any kind, a file where a folder
// should be, a file with a second name) ends the walk with an error, as
// does an entry the check cannot be made for (too deep for the system to
// name it): what the writer makes, the removal can check. A path whose
// made name would pass kLongestMadeName is refused before anything on
// its way is opened, so that a member costs work in proportion to its
// name's length, whatever its depth.
//
// The folders it has made or entered stay held, so in place, and a member
// in any of them costs no folder call: up to kHeldFolderBudget of them, so
// that members alternating between a few deep folders cost no reopening.
// Beyond that the folder used longest ago that holds no other held folder
// is let go (held_folders.hpp); it is opened and checked again if it is
// needed again, since only a held folder is known to be where it was
// checked. Every held folder's parents up to the root are held too, so
// none of them can be renamed away from below the root (a single chain
// deeper than the budget is therefore held whole).
class FolderWriter {
public:
    // Handles, at most, besides the root's hold: four chains of 60
    // folders, each of the deepest an archive of driver packages has.
    static constexpr std::size_t kHeldFolderBudget = 256;

    explicit FolderWriter(const GuardedFolder& root);

    // Makes `path` (the root's path or a path below it, both in the
    // program's joined form) and every missing folder above it, top down.
    // "mkdir COMPONENT: MESSAGE".
    Status makeFolders(std::string_view path);

    // Creates or truncates the file `path` below the root, for writing and
    // shared with no one, in its parent folder (made when missing). An
    // existing entry of that name is truncated only when it is a plain file
    // in its place with no other name. "open PATH: MESSAGE", or
    // "mkdir COMPONENT: MESSAGE" for a folder on the way.
    Result<UniqueHandle> createFile(std::string_view path);

private:
    // The checked folder at `path` (cleaned), opened from the nearest held
    // one.
    Result<const CheckedFolder*> reach(std::string_view path);

    const GuardedFolder& root_;
    std::string rootPath_;  // the root's path as joined member paths start
    HeldFolders<CheckedFolder> held_;
};

}  // namespace qiv::win
