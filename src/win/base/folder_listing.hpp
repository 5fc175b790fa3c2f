// Folder listings: the one listing type, filled by path through
// FindFirstFileExW for the walk (one place for the search calls, so that
// callers above the Windows edge see entries, not search handles) and by
// handle for the removal (tree_removal.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qiv::win {

// The entries of one folder. The names are kept together in one buffer
// rather than one allocation each: a walk lists every entry of a tree.
class FolderListing {
public:
    struct Entry {
        std::size_t nameStart = 0;
        std::size_t nameLength = 0;
        std::uint32_t attributes = 0;
        std::uint32_t reparseTag = 0;  // meaningful only with the reparse-point attribute
    };

    std::vector<Entry>& entries() { return entries_; }
    const std::vector<Entry>& entries() const { return entries_; }
    std::wstring_view name(const Entry& entry) const { return {names_.data() + entry.nameStart, entry.nameLength}; }
    // A folder to walk into, not a link.
    static bool walkable(const Entry& entry);

    void add(std::wstring_view name, std::uint32_t attributes, std::uint32_t reparseTag);

    // Whether every entry was read: only the system's "no more files" ends
    // a listing; any other error leaves it cut short, with that error's
    // code, and the entries read before it.
    bool complete() const { return error_ == 0; }
    std::uint32_t error() const { return error_; }
    void cutShort(std::uint32_t code) { error_ = code; }

private:
    std::vector<wchar_t> names_;
    std::vector<Entry> entries_;
    std::uint32_t error_ = 0;
};

// The names by which every folder lists itself and the one above it: no
// listing keeps them, and no entry is opened by them.
bool isDotEntry(std::wstring_view name);

// A child's path, or its name as the system gives it (the one rule for
// both): the folder's, a backslash unless it ends with one (a drive or
// volume root), and the name.
std::wstring childPath(std::wstring_view folder, std::wstring_view name);

// The entries of the folder at a \\?\ path, "." and ".." left out, in the
// system's order. Empty when the folder cannot be listed; when reading
// fails part way, the entries read before the failure.
FolderListing listFolder(const std::wstring& folder);

// The entry of a \\?\ path itself, as its parent's listing shows it (a
// link as the link): its attributes and reparse tag. None when it cannot
// be found.
struct PathEntry {
    std::uint32_t attributes = 0;
    std::uint32_t reparseTag = 0;
};
std::optional<PathEntry> entryOf(const std::wstring& path);

// What a \\?\ path names as the start of a walk: a folder to walk into,
// something else (a file; a link, unless links are followed), or nothing
// that can be examined.
enum class WalkStart { missing, folder, other };
enum class AtLink { lookAt, follow };
WalkStart examineWalkStart(const std::wstring& path, AtLink atLink);

}  // namespace qiv::win
