// The extraction folder while the program uses it: held open so that
// nobody can rename or delete it, and written below only by handle, so
// that nothing the program makes passes through a link.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/extraction_folder.hpp"
#include "core/result.hpp"
#include "win/handle.hpp"

namespace qiv::win {

class GuardedFolder final : public FolderHold {
public:
    // Takes `handle`, the hold that the folder at `path` was created with
    // (see createHeldFolder), after checking by it that the folder is a
    // real folder in its place ("mkdir PATH: MESSAGE" otherwise).
    static Result<std::unique_ptr<GuardedFolder>> adopt(const std::string& path, UniqueHandle handle);

    // Opens an existing folder as a hold, checked the same way.
    static Result<std::unique_ptr<GuardedFolder>> hold(const std::string& path);

    const std::string& path() const { return path_; }
    HANDLE handle() const { return handle_.get(); }
    // The system's name for the folder, against which everything below it
    // is checked.
    const std::wstring& finalPath() const { return finalPath_; }

private:
    GuardedFolder(std::string path, UniqueHandle handle, std::wstring finalPath)
        : path_(std::move(path)), handle_(std::move(handle)), finalPath_(std::move(finalPath)) {}

    std::string path_;
    UniqueHandle handle_;
    std::wstring finalPath_;
};

// Makes folders and files below a guarded folder, each relative to the
// handle of its verified parent. An existing component that is not a real
// folder (a link of any kind, a file) ends the walk with an error; a link
// is never passed through. Keeps the folders on the way to the last one
// it reached open (and so in place) for the members that follow in them.
class FolderWriter {
public:
    explicit FolderWriter(const GuardedFolder& root);

    // Makes `path` (the root's path or a path below it, both in the
    // program's joined form) and every missing folder above it, top down.
    // "mkdir COMPONENT: MESSAGE".
    Status makeDirectories(std::string_view path);

    // Creates or truncates the file `path` below the root, for writing and
    // shared with no one, in its parent folder (made when missing). An existing entry
    // of that name is truncated only when it is a plain file in its place.
    // "open PATH: MESSAGE", or "mkdir COMPONENT: MESSAGE" for a folder on
    // the way.
    Result<UniqueHandle> createFile(std::string_view path);

private:
    struct HeldFolder {
        std::string path;
        UniqueHandle handle;
        std::wstring finalPath;
    };

    // Opens the folder `path` from the nearest folder known to be in place.
    Status reach(std::string_view path);

    // The folders the writer has made or found on the way down to the last
    // one it reached, each below the one before it and held open, so in
    // place: a member in any of them costs no folder call. A folder off
    // that way is let go, and opened and checked again if it is needed
    // again, since only a held folder is known to be where it was checked.
    const GuardedFolder& root_;
    std::string rootPath_;  // the root's path as joined member paths start
    std::vector<HeldFolder> held_;
};

}  // namespace qiv::win
