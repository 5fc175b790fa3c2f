// The writes below the guarded extraction folder.
#include "win/extraction_folder/guarded_folder.hpp"

#include <vector>

#include "core/path_text.hpp"
#include "win/base/folder_listing.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/final_path.hpp"
#include "win/extraction_folder/tree_removal.hpp"

namespace qiv::win {
namespace {

// The pieces of `pieces`, joined by '\' (none when empty).
std::vector<std::string_view> split(std::string_view pieces) {
    std::vector<std::string_view> split;
    if (pieces.empty()) return split;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = pieces.find('\\', start);
        split.push_back(pieces.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return split;
        start = end + 1;
    }
}

// The first `count` pieces of `pieces`, still joined.
std::string_view firstPieces(std::string_view pieces, const std::vector<std::string_view>& split, std::size_t count) {
    if (count == 0) return {};
    const std::string_view last = split[count - 1];
    return pieces.substr(0, static_cast<std::size_t>(last.data() - pieces.data()) + last.size());
}

// The length the pieces of a name below `folderName` count from, each
// piece its length and one separator.
std::size_t lengthBeforePieces(std::wstring_view folderName) { return childPath(folderName, L"").size() - 1; }

}  // namespace

void GuardedFolder::remove() {
    const std::wstring record = root_.name;
    root_.handle.reset();  // let go right before the removal
    removeTree(root_.path, record);
}

Status GuardedFolder::checkPath() const {
    Result<std::string> now = pathForOthers(root_);
    if (!now) return now.error();
    if (*now != root_.path) return osError("open", root_.path, kNotInItsPlace);
    return Status::success();
}

FolderWriter GuardedFolder::writer(FolderNeeds needs) const { return FolderWriter(*this, std::move(needs)); }

FolderWriter::FolderWriter(const GuardedFolder& root, FolderNeeds needs)
    : root_(root), held_(kHeldFolderBudget, std::move(needs)) {}

std::size_t GuardedFolder::roomBelowRoot() const {
    const std::size_t taken = lengthBeforePieces(root_.name);
    return taken < kLongestMadeName ? kLongestMadeName - taken : 0;
}

std::string FolderWriter::pathOf(std::string_view pieces) const {
    const std::string& root = root_.path();
    if (pieces.empty()) return root;
    std::string path;
    path.reserve(root.size() + 1 + pieces.size());
    path = root;
    if (path.back() != '\\') path += '\\';
    path += pieces;
    return path;
}

Result<const CheckedFolder*> FolderWriter::reach(std::string_view folder, std::string_view file) {
    const std::vector<std::string_view> pieces = split(folder);

    // Down the held folders as far as they go.
    HeldFolders<CheckedFolder>::Held* deepest = nullptr;
    std::size_t next = 0;
    for (; next < pieces.size(); ++next) {
        auto* found = held_.find(deepest, pieces[next]);
        if (found == nullptr) break;
        deepest = found;
    }

    // The names of the folders still to open, and of the file, as the
    // system will give them, against the longest that may be made: a name
    // that would pass it is refused before any of them is opened.
    std::size_t madeLength = lengthBeforePieces(deepest != nullptr ? deepest->folder.name : root_.recordedName());
    for (std::size_t ahead = next; ahead < pieces.size(); ++ahead) {
        madeLength += 1 + toWide(pieces[ahead]).size();
        if (madeLength > kLongestMadeName) {
            return osError("mkdir", pathOf(firstPieces(folder, pieces, ahead + 1)), ERROR_FILENAME_EXCED_RANGE);
        }
    }
    if (!file.empty() &&
        madeLength + 1 + toWide(file.substr(folder.empty() ? 0 : folder.size() + 1)).size() > kLongestMadeName) {
        return osError("open", pathOf(file), ERROR_FILENAME_EXCED_RANGE);
    }
    if (pieces.empty()) return &root_.folder();

    for (; next < pieces.size(); ++next) {
        const CheckedFolder& parent = deepest != nullptr ? deepest->folder : root_.folder();
        CheckedEntry entry = openChild(parent, toWide(pieces[next]), OpenUse::FolderToWriteIn);
        // A file in the way reads as it always has.
        if (entry.error == ERROR_DIRECTORY) entry.error = ERROR_ALREADY_EXISTS;
        Result<CheckedFolder> made = folderInItsPlace(std::move(entry), pathOf(firstPieces(folder, pieces, next + 1)));
        if (!made) return made.error();
        deepest = held_.add(deepest, std::string(pieces[next]), std::move(*made));
    }
    held_.needed(*deepest);
    return &deepest->folder;
}

Result<const CheckedFolder*> FolderWriter::reachFolderOf(std::string_view file) {
    if (file.empty()) return osError("mkdir", directoryPart(root_.path()), ERROR_INVALID_NAME);
    const std::size_t separator = file.rfind('\\');
    return reach(separator == std::string_view::npos ? std::string_view() : file.substr(0, separator), file);
}

Status FolderWriter::makeFolders(std::string_view folder) {
    Result<const CheckedFolder*> reached = reach(folder);
    if (!reached) return reached.error();
    return Status::success();
}

Status FolderWriter::makeFolderOf(std::string_view file) {
    Result<const CheckedFolder*> reached = reachFolderOf(file);
    if (!reached) return reached.error();
    return Status::success();
}

Result<UniqueHandle> FolderWriter::createFile(std::string_view file) {
    Result<const CheckedFolder*> folder = reachFolderOf(file);
    if (!folder) return folder.error();
    const std::wstring name = toWide(file.substr(file.rfind('\\') + 1));

    // A new file first: created where the name is free, never through a link.
    CheckedEntry created = openChild(**folder, name, OpenUse::NewFile);
    if (created.error == ERROR_ALREADY_EXISTS || created.error == ERROR_FILE_EXISTS) {
        // An entry of that name exists (an earlier member, say): overwritten
        // only when it is a plain file in its place with no other name.
        CheckedEntry existing = openChild(**folder, name, OpenUse::ExistingFile);
        if (existing.error != ERROR_SUCCESS) return osError("open", pathOf(file), existing.error);
        if (existing.kind != EntryKind::File) return osError("open", pathOf(file), kNotInItsPlace);
        FILE_END_OF_FILE_INFO empty{};
        if (!SetFileInformationByHandle(existing.handle.get(), FileEndOfFileInfo, &empty, sizeof empty)) {
            const DWORD code = GetLastError();
            return osError("open", pathOf(file), code);
        }
        return std::move(existing.handle);
    }
    if (created.error != ERROR_SUCCESS) return osError("open", pathOf(file), created.error);
    if (created.kind != EntryKind::File) return osError("open", pathOf(file), kNotInItsPlace);
    return std::move(created.handle);
}

}  // namespace qiv::win
