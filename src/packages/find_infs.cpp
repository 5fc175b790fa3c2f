// The folder walk that finds driver packages: sorted, depth first,
// links never followed, obstacles silently skipped. The walk keeps the
// system's UTF-16 names and \\?\ paths; only the packages it reports are
// turned into the program's UTF-8 text.
#include "packages/find_infs.hpp"

#include <algorithm>
#include <string_view>

#include "core/names.hpp"
#include "core/path_text.hpp"
#include "win/base/file_system.hpp"
#include "win/base/folder_listing.hpp"
#include "win/base/wide.hpp"

namespace qiv {
namespace {

// One level of the walk: a folder's sorted entries and the next to visit.
struct Level {
    std::wstring path;     // \\?\ form, for the system
    std::string relative;  // below the root, for the list; empty at the root
    win::FolderListing listing;
    std::size_t next = 0;
};

// The code point at `at`, and where the next one starts. A lone surrogate
// reads as U+FFFD, as it does in the UTF-8 form of the name.
char32_t codePointAt(std::wstring_view text, std::size_t& at) {
    const char32_t unit = text[at++];
    if (unit >= 0xD800 && unit < 0xDC00 && at < text.size() && text[at] >= 0xDC00 && text[at] < 0xE000) {
        return 0x10000 + ((unit - 0xD800) << 10) + (text[at++] - 0xDC00);
    }
    if (unit >= 0xD800 && unit < 0xE000) return 0xFFFD;
    return unit;
}

// Byte order of the UTF-8 forms, which is code point order, without
// converting: UTF-16 unit order differs from it above U+D7FF.
bool sortsBefore(std::wstring_view left, std::wstring_view right) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() && j < right.size()) {
        if (left[i] == right[j] && (left[i] < 0xD800 || left[i] >= 0xE000)) {
            ++i;
            ++j;
            continue;
        }
        const char32_t x = codePointAt(left, i);
        const char32_t y = codePointAt(right, j);
        if (x != y) return x < y;
    }
    return i == left.size() && j < right.size();
}

win::FolderListing sortedListing(const std::wstring& folder) {
    win::FolderListing listing = win::listFolder(folder);
    std::sort(listing.entries().begin(), listing.entries().end(),
              [&listing](const win::FolderListing::Entry& a, const win::FolderListing::Entry& b) {
                  return sortsBefore(listing.name(a), listing.name(b));
              });
    return listing;
}

// The name test on the last four units, which hold any ".inf" ending.
bool isInfEntry(std::wstring_view name) {
    if (name.size() < 4) return false;
    char tail[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const wchar_t unit = name[name.size() - 4 + i];
        if (unit > 0x7F) return false;
        tail[i] = static_cast<char>(unit);
    }
    return isInfName(std::string_view(tail, 4));
}

std::string below(const std::string& relative, std::wstring_view name) {
    std::string path = relative;
    if (!path.empty()) path += '\\';
    path += win::fromWide(name);
    return path;
}

}  // namespace

std::vector<std::string> findInfs(const std::string& root) {
    std::vector<std::string> found;
    const std::wstring rootPath = win::extendedPath(root);
    const win::AtLink atLink = !root.empty() && isPathSeparator(root.back()) ? win::AtLink::follow
                                                                             : win::AtLink::lookAt;
    const win::WalkStart start = win::examineWalkStart(rootPath, atLink);
    if (start == win::WalkStart::missing) return found;
    if (start == win::WalkStart::other) {
        if (isInfName(root)) found.push_back(".");  // the file relative to itself
        return found;
    }
    // One sorted listing per level of the current path, no recursion, so
    // the depth of the tree is not bounded by the stack. Entries come from
    // the listing, so a child's path is its folder's and its name.
    std::vector<Level> levels;
    levels.push_back({rootPath, std::string(), sortedListing(rootPath), 0});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.listing.entries().size()) {
            levels.pop_back();
            continue;
        }
        const win::FolderListing::Entry& entry = level.listing.entries()[level.next++];
        const std::wstring_view name = level.listing.name(entry);
        if (win::FolderListing::walkable(entry)) {
            std::wstring path = win::childPath(level.path, name);
            std::string relative = below(level.relative, name);
            win::FolderListing listing = sortedListing(path);
            levels.push_back({std::move(path), std::move(relative), std::move(listing), 0});  // `level` is gone now
        } else if (isInfEntry(name)) {
            found.push_back(below(level.relative, name));
        }
    }
    return found;
}

}  // namespace qiv
