// The writes below the guarded extraction folder.
#include "win/guarded_folder.hpp"

#include <optional>

#include "core/path_text.hpp"
#include "win/system_error.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

// The pieces of a cleaned path below the root, one at a time: no piece is
// empty, and `end` is where the path up to the current piece ends.
class Pieces {
public:
    Pieces(std::string_view path, std::size_t start) : path_(path), start_(start) {}

    bool next(std::string_view& piece) {
        if (start_ >= path_.size()) return false;
        std::size_t separator = path_.find('\\', start_);
        if (separator == std::string_view::npos) separator = path_.size();
        piece = path_.substr(start_, separator - start_);
        end_ = separator;
        start_ = separator + 1;
        return true;
    }
    std::size_t end() const { return end_; }

private:
    std::string_view path_;
    std::size_t start_;
    std::size_t end_ = 0;
};

// Where the pieces of `path` below `root` start, or nullopt when `path` is
// not below `root`.
std::optional<std::size_t> startBelow(std::string_view root, std::string_view path) {
    if (path.size() <= root.size() || path.substr(0, root.size()) != root) return std::nullopt;
    if (root.back() == '\\') return root.size();
    if (path[root.size()] != '\\') return std::nullopt;
    return root.size() + 1;
}

// The length of childName(folder, name) for a folder name of
// `folderLength` characters, `folderEndsInSeparator` telling whether it
// ends in one.
std::size_t childNameLength(std::size_t folderLength, bool folderEndsInSeparator, std::size_t nameLength) {
    return folderLength + (folderLength > 0 && folderEndsInSeparator ? 0 : 1) + nameLength;
}

}  // namespace

FolderWriter::FolderWriter(const GuardedFolder& root, FolderNeeds needs)
    : root_(root), rootPath_(cleanPath(root.path())), held_(kHeldFolderBudget, std::move(needs)) {}

Result<const CheckedFolder*> FolderWriter::reach(std::string_view path) {
    if (path == rootPath_) return &root_.folder();
    const std::optional<std::size_t> start = startBelow(rootPath_, path);
    if (!start) return osError("mkdir", path, ERROR_INVALID_NAME);

    // Down the held folders as far as they go.
    Pieces pieces(path, *start);
    std::string_view piece;
    HeldFolders<CheckedFolder>::Held* deepest = nullptr;
    bool more = pieces.next(piece);
    while (more) {
        auto* found = held_.find(deepest, piece);
        if (found == nullptr) break;
        deepest = found;
        more = pieces.next(piece);
    }

    // The names of the folders still to open, as the system will give
    // them, against the longest that may be made: a path that would pass
    // it is refused before any of them is opened.
    if (more) {
        const std::wstring& heldName = deepest != nullptr ? deepest->folder.name : root_.folder().name;
        std::size_t madeLength = heldName.size();
        bool endsInSeparator = !heldName.empty() && heldName.back() == L'\\';
        Pieces ahead = pieces;
        std::string_view next = piece;
        do {
            madeLength = childNameLength(madeLength, endsInSeparator, toWide(next).size());
            endsInSeparator = false;
            if (madeLength > kLongestMadeName) {
                return osError("mkdir", path.substr(0, ahead.end()), ERROR_FILENAME_EXCED_RANGE);
            }
        } while (ahead.next(next));
    }

    for (; more; more = pieces.next(piece)) {
        const std::string_view madePath = path.substr(0, pieces.end());
        const CheckedFolder& parent = deepest != nullptr ? deepest->folder : root_.folder();
        CheckedEntry entry = openChild(parent, toWide(piece), OpenUse::FolderToWriteIn);
        // A file in the way reads as it always has.
        if (entry.error == ERROR_DIRECTORY) entry.error = ERROR_ALREADY_EXISTS;
        Result<CheckedFolder> folder = folderInItsPlace(std::move(entry), std::string(madePath));
        if (!folder) return folder.error();
        deepest = held_.add(deepest, std::string(piece), std::move(*folder));
    }
    held_.needed(*deepest);
    return &deepest->folder;
}

Status FolderWriter::makeFolders(std::string_view path) {
    Result<const CheckedFolder*> reached = reach(cleanPath(path));
    if (!reached) return reached.error();
    return Status::success();
}

Result<UniqueHandle> FolderWriter::createFile(std::string_view path) {
    const std::string target(path);
    const std::size_t separator = target.find_last_of('\\');
    if (separator == std::string::npos) return osError("open", path, ERROR_INVALID_NAME);
    const std::wstring name = toWide(std::string_view(target).substr(separator + 1));
    Result<const CheckedFolder*> folder = reach(directoryPart(target));
    if (!folder) return folder.error();

    // A new file first: created where the name is free, never through a link.
    CheckedEntry created = openChild(**folder, name, OpenUse::NewFile);
    if (created.error == ERROR_ALREADY_EXISTS || created.error == ERROR_FILE_EXISTS) {
        // An entry of that name exists (an earlier member, say): overwritten
        // only when it is a plain file in its place with no other name.
        CheckedEntry existing = openChild(**folder, name, OpenUse::ExistingFile);
        // If the entry vanished since the first open, that error is returned; creation is not
        // tried again.
        if (existing.error != ERROR_SUCCESS) return osError("open", path, existing.error);
        if (existing.kind != EntryKind::File) return osError("open", path, kNotInItsPlace);
        // Emptied through the checked handle and only after the kind check, so a refused entry
        // keeps its content.
        FILE_END_OF_FILE_INFO empty{};
        if (!SetFileInformationByHandle(existing.handle.get(), FileEndOfFileInfo, &empty, sizeof empty)) {
            return osError("open", path, GetLastError());
        }
        return std::move(existing.handle);
    }
    if (created.error != ERROR_SUCCESS) return osError("open", path, created.error);
    if (created.kind != EntryKind::File) return osError("open", path, kNotInItsPlace);
    return std::move(created.handle);
}

}  // namespace qiv::win
