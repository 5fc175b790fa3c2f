// The writes below the guarded extraction folder.
#include "win/extraction_folder/guarded_folder.hpp"

#include "core/path_text.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {
namespace {

// The length of childName(folder, name) for a folder name of
// `folderLength` characters, `folderEndsInSeparator` telling whether it
// ends in one.
std::size_t childNameLength(std::size_t folderLength, bool folderEndsInSeparator, std::size_t nameLength) {
    return folderLength + (folderLength > 0 && folderEndsInSeparator ? 0 : 1) + nameLength;
}

}  // namespace

FolderWriter::FolderWriter(const GuardedFolder& root, FolderNeeds needs)
    : root_(root), rootPath_(cleanPath(root.path())), held_(kHeldFolderBudget, std::move(needs)) {}

std::string FolderWriter::pathOf(std::span<const std::string> pieces) const {
    std::string path = rootPath_;
    for (const std::string& piece : pieces) {
        if (path.back() != '\\') path += '\\';
        path += piece;
    }
    return path;
}

Result<const CheckedFolder*> FolderWriter::reach(std::span<const std::string> folder) {
    if (folder.empty()) return &root_.folder();

    // Down the held folders as far as they go.
    HeldFolders<CheckedFolder>::Held* deepest = nullptr;
    std::size_t next = 0;
    for (; next < folder.size(); ++next) {
        auto* found = held_.find(deepest, folder[next]);
        if (found == nullptr) break;
        deepest = found;
    }

    // The names of the folders still to open, as the system will give
    // them, against the longest that may be made: a folder that would pass
    // it is refused before any of them is opened.
    const std::wstring& heldName = deepest != nullptr ? deepest->folder.name : root_.folder().name;
    std::size_t madeLength = heldName.size();
    bool endsInSeparator = !heldName.empty() && heldName.back() == L'\\';
    for (std::size_t ahead = next; ahead < folder.size(); ++ahead) {
        madeLength = childNameLength(madeLength, endsInSeparator, toWide(folder[ahead]).size());
        endsInSeparator = false;
        if (madeLength > kLongestMadeName) {
            return osError("mkdir", pathOf(folder.first(ahead + 1)), ERROR_FILENAME_EXCED_RANGE);
        }
    }

    for (; next < folder.size(); ++next) {
        const CheckedFolder& parent = deepest != nullptr ? deepest->folder : root_.folder();
        CheckedEntry entry = openChild(parent, toWide(folder[next]), OpenUse::FolderToWriteIn);
        // A file in the way reads as it always has.
        if (entry.error == ERROR_DIRECTORY) entry.error = ERROR_ALREADY_EXISTS;
        Result<CheckedFolder> made = folderInItsPlace(std::move(entry), pathOf(folder.first(next + 1)));
        if (!made) return made.error();
        deepest = held_.add(deepest, folder[next], std::move(*made));
    }
    held_.needed(*deepest);
    return &deepest->folder;
}

Result<const CheckedFolder*> FolderWriter::reachFolderOf(std::span<const std::string> file) {
    if (file.empty()) return osError("mkdir", directoryPart(rootPath_), ERROR_INVALID_NAME);
    return reach(file.first(file.size() - 1));
}

Status FolderWriter::makeFolders(std::span<const std::string> folder) {
    Result<const CheckedFolder*> reached = reach(folder);
    if (!reached) return reached.error();
    return Status::success();
}

Status FolderWriter::makeFolderOf(std::span<const std::string> file) {
    Result<const CheckedFolder*> reached = reachFolderOf(file);
    if (!reached) return reached.error();
    return Status::success();
}

Result<UniqueHandle> FolderWriter::createFile(std::span<const std::string> file) {
    Result<const CheckedFolder*> folder = reachFolderOf(file);
    if (!folder) return folder.error();
    const std::wstring name = toWide(file.back());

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
