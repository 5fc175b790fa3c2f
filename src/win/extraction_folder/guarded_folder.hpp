// The extraction folder while the program uses it: held open so that
// nobody can rename or delete it, and written below only by handle, each
// entry checked as checked_open.hpp says, so that nothing the program
// makes passes through a link.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "core/extraction_folder.hpp"
#include "core/held_folders.hpp"
#include "core/result.hpp"
#include "win/base/handle.hpp"
#include "win/extraction_folder/checked_open.hpp"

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
// name it): what the writer makes, the removal can check. An entry whose
// made name would pass kLongestMadeName is refused before anything on
// its way is opened, so that a member costs work in proportion to its
// name's length, whatever its depth.
//
// The folders it has made or entered stay held, so in place, and a member
// in any of them costs no folder call: up to kHeldFolderBudget of them,
// with every held folder's parents up to the root, so that none of them
// can be renamed away from below the root. When the budget is spent, the
// folder let go of is the one needed furthest ahead, as the needs given
// to the writer tell (the whole member list is known before the first
// member is written), else the one used longest ago (held_folders.hpp).
// A folder let go of is opened and checked again if it is needed again,
// since only a held folder is known to be where it was checked.
class FolderWriter {
public:
    // Handles, at most, besides the root's hold. A name made below the
    // root is at most kLongestMadeName characters and each level takes two
    // at least (a character and a separator), so a chain of folders is
    // less than half that deep: the budget holds two chains of the
    // greatest depth the writer can make whole, or ten chains of 60
    // levels, or the folders of a driver disc (package, system and
    // architecture: under a thousand), and then no order of the members
    // opens a folder twice. Each held folder is one handle and one file
    // object to the system, and under Wine one open file descriptor in the
    // process and one in the Wine server (Wine raises its descriptor limit
    // to the hard limit, many thousands).
    static constexpr std::size_t kHeldFolderBudget = 1024;

    // `needs`: the folder each step needs, as startStep counts the steps;
    // nothing known by default.
    explicit FolderWriter(const GuardedFolder& root, FolderNeeds needs = {});

    // The step that the next calls serve: the folder they make or write in
    // is needed again at needs.nextNeed(step).
    void startStep(std::size_t step) { held_.startStep(step); }

    // The calls below take an entry below the root as its pieces, top down
    // (as memberPiecesToWrite gives them: no piece empty, ".", ".." or
    // holding a separator), and name entries in their errors by the
    // program's path: the root's, with the pieces up to the entry.

    // Makes the folder `folder` (no piece: the root) and every missing
    // folder above it, top down. "mkdir COMPONENT: MESSAGE".
    Status makeFolders(std::span<const std::string> folder);

    // Makes the folder that the file `file` goes in, as createFile would:
    // its pieces but the last. A file of no pieces would be the root
    // itself, made in the folder above it, which is not below the root:
    // "mkdir ABOVE: MESSAGE" with ERROR_INVALID_NAME.
    Status makeFolderOf(std::span<const std::string> file);

    // Creates or truncates the file `file`, for writing and shared with no
    // one, in its folder (made when missing). An existing entry of that
    // name is truncated only when it is a plain file in its place with no
    // other name. "open PATH: MESSAGE", or "mkdir COMPONENT: MESSAGE" for
    // a folder on the way.
    Result<UniqueHandle> createFile(std::span<const std::string> file);

    // The program's path of the entry `pieces` below the root.
    std::string pathOf(std::span<const std::string> pieces) const;

private:
    // The checked folder `folder`, opened from the nearest held one.
    Result<const CheckedFolder*> reach(std::span<const std::string> folder);
    Result<const CheckedFolder*> reachFolderOf(std::span<const std::string> file);

    const GuardedFolder& root_;
    std::string rootPath_;  // the root's path, cleaned, as entries' paths start
    HeldFolders<CheckedFolder> held_;
};

}  // namespace qiv::win
