// Links as Windows opens and lists them, replayed for a planted tree
// through the folder calls' table (win/extraction_folder/folder_calls_probe.hpp):
// Wine can plant only host symbolic links, which it follows whatever an
// open asks, so the option that opens a link as itself
// (FILE_OPEN_REPARSE_POINT) shows nothing there. A replayed link is a real
// entry of the tree, the link's own object as Windows keeps it: an empty
// folder for a junction or a directory symbolic link, an empty file for a
// file symbolic link. The replay
// - sends an open of the link's name to the link's target, as Windows
//   follows a reparse point met as the last piece of a name unless the
//   open asks for FILE_OPEN_REPARSE_POINT, and always one met before the
//   last piece; a creation (FILE_CREATE) meets the name as taken, and
//   follows nothing;
// - gives the link's own object the reparse-point attribute, and its tag,
//   in the answers about its handle and in its folder's listing (the tag
//   in EaSize of the IdBoth class).
// What goes through a link's own handle (its name, its deletion) is the
// system's, as on Windows: deleting a link deletes the link.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/planted_trees.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/folder_calls_probe.hpp"

namespace qiv::test {

enum class WindowsLink { junction, directorySymbolicLink, fileSymbolicLink };

// The kind's name, for messages ("a junction").
const char* describe(WindowsLink kind);
inline void PrintTo(WindowsLink kind, std::ostream* os) { *os << describe(kind); }

class ReplayedLinks {
public:
    explicit ReplayedLinks(const PlantedTree& tree) : tree_(tree) {}
    ReplayedLinks(const ReplayedLinks&) = delete;
    ReplayedLinks& operator=(const ReplayedLinks&) = delete;

    // Plants a link of `kind` at `where` (below the tree's root, '/') to
    // `target` (below the scratch folder: "outside", "outside/victim.inf").
    // False, with a test failure, when it could not be planted.
    bool plant(std::string_view where, WindowsLink kind, std::string_view target);

    // The replacements of the table's rows; they refer to this object.
    win::FolderCallReplacements calls();

    // The opens that were sent on to a link's target, by the name they
    // asked for: none, where every link is opened as itself.
    const std::vector<std::string>& followed() const { return followed_; }

private:
    // What a handle opened, told apart from everything else on the volume
    // (the volume's serial number, the file's index) whatever names lead
    // to it: Wine keeps the name that a handle was opened by when its
    // entry is moved, where Windows gives the new one.
    using Identity = std::pair<DWORD, ULONGLONG>;
    static std::optional<Identity> identityOf(HANDLE handle);
    static std::optional<Identity> identityAt(const std::string& path);

    struct Link {
        std::wstring name;    // the system's name for the link's own object, for opens by path
        Identity folder;      // the folder it is planted in...
        std::wstring leaf;    // ...and its name there
        Identity self;        // the link's own object
        std::wstring target;  // the system's name for its target
        DWORD tag;
    };

    // The link planted in the folder of identity `folder` as `leaf`, and
    // the link whose own object `handle` opened; null for none.
    const Link* linkIn(const std::optional<Identity>& folder, std::wstring_view leaf) const;
    const Link* linkOpenedBy(HANDLE handle) const;
    // The name an open is sent to: the target's in place of a link's, or
    // empty when it opens what it names.
    std::wstring followedName(const OBJECT_ATTRIBUTES& object, ULONG disposition, ULONG options) const;
    void markListed(HANDLE folder, void* buffer, ULONG bytes, FILE_INFORMATION_CLASS entryClass) const;

    const PlantedTree& tree_;
    std::vector<Link> links_;
    std::vector<std::string> followed_;
};

}  // namespace qiv::test
