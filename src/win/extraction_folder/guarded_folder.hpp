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
#include "win/base/handle.hpp"
#include "win/extraction_folder/checked_open.hpp"

namespace qiv::win {

class FolderWriter;

// The extraction folder's owner on Windows: the hold (the folder's own
// handle, opened by the call that made it), the name that handle gave when
// it was made (everything below is checked against it, and its removal
// checks it again), and its path for other programs, resolved from the
// handle (pathForOthers, final_path.hpp). Everything the program does to
// the folder goes through it: the writer is lent by it, and its removal
// is its own. Until remove() or destruction the folder cannot be renamed
// or deleted; the path and the record stay valid for the owner's life.
class GuardedFolder final : public ExtractionFolder {
public:
    explicit GuardedFolder(CheckedFolder root) : root_(std::move(root)) {}

    const std::string& path() const override { return root_.path; }
    void remove() override;

    // Whether path() still names the held folder: the system resolves the
    // handle to it again and it opens to the folder ("open PATH: MESSAGE",
    // with kNotInItsPlace where it names another or the folder has moved).
    Status checkPath() const;

    const CheckedFolder& folder() const { return root_; }

    // What the pieces of an entry below the folder may take of its made
    // name, in UTF-16 units, each piece its length and one separator: the
    // room that kLongestMadeName leaves beside the folder's own name.
    std::size_t roomBelowRoot() const;
    const std::wstring& recordedName() const { return root_.name; }

    // A writer below this folder, borrowing it: it must not outlive it,
    // nor be used once the folder is removed.
    FolderWriter writer(FolderNeeds needs = {}) const;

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

    FolderWriter(const FolderWriter&) = delete;
    FolderWriter& operator=(const FolderWriter&) = delete;

    // The step that the next calls serve: the folder they make or write in
    // is needed again at needs.nextNeed(step).
    void startStep(std::size_t step) { held_.startStep(step); }

    // The calls below take an entry below the root as its pieces, top down,
    // joined by '\' (as memberPathToWrite gives them: no piece empty, ".",
    // ".." or holding another separator), and name entries in their errors
    // by the program's path: the root's, with the pieces up to the entry.

    // Makes the folder `folder` (no piece: the root) and every missing
    // folder above it, top down. "mkdir COMPONENT: MESSAGE".
    Status makeFolders(std::string_view folder);

    // Makes the folder that the file `file` goes in, as createFile would:
    // its pieces but the last. A file of no pieces would be the root
    // itself, made in the folder above it, which is not below the root:
    // "mkdir ABOVE: MESSAGE" with ERROR_INVALID_NAME.
    Status makeFolderOf(std::string_view file);

    // Creates or truncates the file `file`, for writing and shared with no
    // one, in its folder (made when missing). An existing entry of that
    // name is truncated only when it is a plain file in its place with no
    // other name. "open PATH: MESSAGE", or "mkdir COMPONENT: MESSAGE" for
    // a folder on the way. A file whose made name would pass
    // kLongestMadeName is refused before any folder on its way is made,
    // here and by makeFolderOf.
    Result<UniqueHandle> createFile(std::string_view file);

    // The program's path of the entry `pieces` below the root.
    std::string pathOf(std::string_view pieces) const;

private:
    friend class GuardedFolder;
    FolderWriter(const GuardedFolder& root, FolderNeeds needs);

    // The checked folder `folder`, opened from the nearest held one; with
    // `file` (below `folder`), only when the file's name fits too.
    Result<const CheckedFolder*> reach(std::string_view folder, std::string_view file = {});
    Result<const CheckedFolder*> reachFolderOf(std::string_view file);

    const GuardedFolder& root_;
    HeldFolders<CheckedFolder> held_;
};

}  // namespace qiv::win
