// Real folders and files for the Windows tests: a scratch folder removed
// when the test ends, whole-file helpers on UTF-8 paths (any length),
// listings, and host symbolic links under Wine. Helpers that write stop
// the test on a failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "win/base/file_system.hpp"
#include "win/base/folder_listing.hpp"
#include "win/base/handle.hpp"
#include "win/extraction_folder/tree_removal.hpp"

namespace qiv::test {

// How long a scratch folder's removal is tried again while something is
// left in it, before the test fails for what is left.
constexpr DWORD kScratchRemovalMilliseconds = 5000;

// A fresh folder in the system's temporary folder, removed with all its
// content when the object goes (tried again for a few seconds while
// something still holds it; what is then left fails the test).
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with a relative path ('/' or '\').
    std::string at(std::string_view relative) const;

private:
    std::string path_;
};

// Writes all bytes to an open file ("write PATH: MESSAGE").
Status writeAll(const win::UniqueHandle& file, std::string_view path, const void* data, std::size_t size);

// Writes the file, its parents made first.
void writeFile(const std::string& path, std::string_view bytes);
// The whole file; nullopt when it cannot be opened.
std::optional<std::string> readFile(const std::string& path);
// A folder with its parents.
void makeFolder(const std::string& path);
bool exists(const std::string& path);
void copyFile(const std::string& from, const std::string& to);
// Removes a file or a folder tree, links not followed, as the program does
// with the name of its parent folder as the system gives it now, and its
// own, for a record.
win::TreeRemoval removeTree(const std::string& path);

// The \\?\ search pattern for every entry of a folder ("\\?\C:\x\*",
// "\\?\C:\*" for a drive root), for FindFirstFileExW.
std::wstring folderSearchPattern(std::string_view folder);

// Names directly in a folder, sorted.
std::vector<std::string> listFolder(const std::string& path);
// A listing's names, each with whether it is a folder to walk into, sorted.
std::vector<std::pair<std::string, bool>> summary(const win::FolderListing& listing);
// Every entry under `root`, relative, with '/' and a trailing '/' for
// folders, sorted; links are listed, not followed.
std::vector<std::string> listTree(const std::string& root);

// Under Wine: the host's path for a Windows path, empty when there is none.
std::string hostPath(const std::string& path);
// Under Wine: a host symbolic link at `linkPath` pointing to `target`
// (relative to the link's folder), made by the host's own ln; Wine itself
// cannot make Windows links. Such a link shows as a folder with a reparse
// tag of 0. Returns false when no link could be made.
bool makeHostSymlink(const std::string& linkPath, const std::string& target);
// Under Wine: removes a host link (Wine can only remove through it).
void removeHostEntry(const std::string& path);
// Under Wine: starts the host program `program` ("Z:\\bin\\mv") with
// `arguments` (host paths and texts) and the test's own streams, and does
// not wait for it: Wine gives no handles for a host program (the ones
// CreateProcessW reports are never written, and closing them closes
// handles of this process), so the caller polls for the effect. False
// when it could not be started.
bool runHostProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace qiv::test
