// The guarded extraction folder and the writes below it.
#include "win/guarded_folder.hpp"

#include <vector>

#include "core/path_text.hpp"
#include "win/file_system.hpp"
#include "win/folder_handles.hpp"
#include "win/system_error.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

// Folders on the way are opened for listing and traversal only, and shared
// for reading and writing but not deleting: while the writer holds one, it
// stays where it was checked.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ULONG kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Output files: write access, and for a file that exists already the
// attributes its check by handle reads; shared with no one, so that nobody
// reads, renames or deletes a file while it is written.
constexpr ACCESS_MASK kNewFileAccess = GENERIC_WRITE;
constexpr ACCESS_MASK kExistingFileAccess = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
constexpr ULONG kOutputSharing = 0;

// The pieces of `path` below `root`, or nullopt when `path` is not `root`
// or below it.
std::optional<std::vector<std::string>> piecesBelow(std::string_view root, std::string_view path) {
    if (path.size() < root.size() || path.substr(0, root.size()) != root) return std::nullopt;
    std::string_view rest = path.substr(root.size());
    std::vector<std::string> pieces;
    if (rest.empty()) return pieces;
    if (!root.empty() && root.back() != '\\') {
        if (rest.front() != '\\') return std::nullopt;
        rest.remove_prefix(1);
    }
    while (!rest.empty()) {
        const std::size_t separator = rest.find('\\');
        pieces.emplace_back(rest.substr(0, separator));
        if (separator == std::string_view::npos) break;
        rest.remove_prefix(separator + 1);
    }
    return pieces;
}

std::string joined(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '\\') path += '\\';
    path += name;
    return path;
}

}  // namespace

Result<std::unique_ptr<GuardedFolder>> GuardedFolder::hold(const std::string& path) {
    const std::wstring target = extendedPath(path);
    UniqueHandle handle(CreateFileW(target.c_str(), kHoldAccess | SYNCHRONIZE, kHoldSharing, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) return osError("mkdir", path, GetLastError());
    return adopt(path, std::move(handle));
}

Result<std::unique_ptr<GuardedFolder>> GuardedFolder::adopt(const std::string& path, UniqueHandle handle) {
    const std::optional<std::wstring> expected = expectedFinalPath(path);
    if (!expected) return osError("mkdir", path, GetLastError());
    const std::optional<OpenedEntry> entry = describe(handle.get());
    if (!entry) return osError("mkdir", path, GetLastError());
    if (!isRealFolderAt(*entry, *expected)) return osError("mkdir", path, kNotARealEntry);
    return std::unique_ptr<GuardedFolder>(new GuardedFolder(path, std::move(handle), entry->finalPath));
}

FolderWriter::FolderWriter(const GuardedFolder& root) : root_(root), rootPath_(cleanPath(root.path())) {}

Status FolderWriter::reach(std::string_view path) {
    // Keep the held folders that `path` lies in; let go of the others.
    while (!held_.empty() && !piecesBelow(held_.back().path, path)) held_.pop_back();
    if (!held_.empty() && held_.back().path == path) return Status::success();
    // Go on down from the deepest of them, or from the root.
    const std::optional<std::vector<std::string>> pieces =
        piecesBelow(held_.empty() ? rootPath_ : held_.back().path, path);
    if (!pieces) return osError("mkdir", path, ERROR_INVALID_NAME);
    for (const std::string& piece : *pieces) {
        const HANDLE parent = held_.empty() ? root_.handle() : held_.back().handle.get();
        const std::wstring& parentFinal = held_.empty() ? root_.finalPath() : held_.back().finalPath;
        std::string next = joined(held_.empty() ? rootPath_ : held_.back().path, piece);
        const std::wstring name = toWide(piece);
        RelativeOpen opened =
            openRelative(parent, name, kFolderAccess, kFolderSharing, FILE_OPEN_IF, FILE_DIRECTORY_FILE);
        if (!opened.handle) {
            // A file in the way reads as it always has.
            const DWORD code = opened.error == ERROR_DIRECTORY ? ERROR_ALREADY_EXISTS : opened.error;
            return osError("mkdir", next, code);
        }
        std::wstring nextFinal = childFinalPath(parentFinal, name);
        if (!opened.created) {
            // Someone else's folder, a link among them, would be in the way.
            const std::optional<OpenedEntry> entry = describe(opened.handle.get());
            if (!entry) return osError("mkdir", next, GetLastError());
            if (!isRealFolderAt(*entry, nextFinal)) return osError("mkdir", next, kNotARealEntry);
        }
        held_.push_back({std::move(next), std::move(opened.handle), std::move(nextFinal)});
    }
    return Status::success();
}

Status FolderWriter::makeDirectories(std::string_view path) { return reach(cleanPath(path)); }

Result<UniqueHandle> FolderWriter::createFile(std::string_view path) {
    const std::string target(path);
    const std::size_t separator = target.find_last_of('\\');
    if (separator == std::string::npos) return osError("open", path, ERROR_INVALID_NAME);
    const std::string parent = directoryPart(target);
    const std::wstring name = toWide(std::string_view(target).substr(separator + 1));
    if (name.find(L'\0') != std::wstring::npos) return osError("open", path, ERROR_INVALID_NAME);
    if (parent != rootPath_) {
        Status reached = reach(parent);
        if (!reached) return reached.error();
    }
    const bool inRoot = parent == rootPath_;
    const HANDLE folder = inRoot ? root_.handle() : held_.back().handle.get();
    const std::wstring& folderFinal = inRoot ? root_.finalPath() : held_.back().finalPath;

    // A new file first: created where the name is free, never through a link.
    RelativeOpen created =
        openRelative(folder, name, kNewFileAccess, kOutputSharing, FILE_CREATE, FILE_NON_DIRECTORY_FILE);
    if (created.handle) return std::move(created.handle);
    if (created.error != ERROR_ALREADY_EXISTS && created.error != ERROR_FILE_EXISTS) {
        return osError("open", path, created.error);
    }
    // An entry of that name exists (an earlier member, say): overwritten
    // only when it is a plain file in its place.
    RelativeOpen existing =
        openRelative(folder, name, kExistingFileAccess, kOutputSharing, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    if (!existing.handle) return osError("open", path, existing.error);
    const std::optional<OpenedEntry> entry = describe(existing.handle.get());
    if (!entry) return osError("open", path, GetLastError());
    if (!isPlainFileAt(*entry, childFinalPath(folderFinal, name))) return osError("open", path, kNotARealEntry);
    FILE_END_OF_FILE_INFO empty{};
    if (!SetFileInformationByHandle(existing.handle.get(), FileEndOfFileInfo, &empty, sizeof empty)) {
        return osError("open", path, GetLastError());
    }
    return std::move(existing.handle);
}

}  // namespace qiv::win
