// The writes below the guarded extraction folder.
#include "win/guarded_folder.hpp"

#include <optional>
#include <vector>

#include "core/path_text.hpp"
#include "win/system_error.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

// The pieces of `path` below `root`, or nullopt when `path` is not below
// `root`.
std::optional<std::vector<std::string_view>> piecesBelow(std::string_view root, std::string_view path) {
    // The prefix is compared byte for byte, so a path that spells the root in another case is
    // refused. The root itself is refused too, which leaves `rest` with at least one character for
    // front().
    if (path.size() <= root.size() || path.substr(0, root.size()) != root) return std::nullopt;
    std::string_view rest = path.substr(root.size());
    if (root.back() != '\\') {
        if (rest.front() != '\\') return std::nullopt;
        rest.remove_prefix(1);
    }
    std::vector<std::string_view> pieces;
    while (!rest.empty()) {
        const std::size_t separator = rest.find('\\');
        pieces.push_back(rest.substr(0, separator));
        if (separator == std::string_view::npos) break;
        rest.remove_prefix(separator + 1);
    }
    return pieces;
}

}  // namespace

// Keeps a reference, so the guarded folder must outlive the writer.
FolderWriter::FolderWriter(const GuardedFolder& root) : root_(root), rootPath_(cleanPath(root.path())) {}

void FolderWriter::makeRoomForOne(const std::string& keep) {
    if (held_.size() < kHeldFolderBudget) return;
    auto oldest = held_.end();
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        // `keep` is the parent of the folder about to be added: its count may still be 0, yet
        // erasing it would close the handle the new entry depends on.
        const bool letGo = it->second.heldChildren == 0 && it->first != keep;
        if (letGo && (oldest == held_.end() || it->second.lastUse < oldest->second.lastUse)) oldest = it;
    }
    // One chain deeper than the budget is held whole.
    if (oldest == held_.end()) return;
    // With its last held child gone, the parent can itself be let go by a later call.
    if (!oldest->second.parentPath.empty()) --held_.at(oldest->second.parentPath).heldChildren;
    held_.erase(oldest);
}

// The pointer returned stays good while other folders are added, as map nodes do not move, but a
// later call may let that folder go; use it before reaching for another.
Result<const CheckedFolder*> FolderWriter::reach(const std::string& path) {
    if (path == rootPath_) return &root_.folder();
    if (const auto found = held_.find(path); found != held_.end()) {
        found->second.lastUse = ++clock_;
        return &found->second.folder;
    }
    const std::optional<std::vector<std::string_view>> pieces = piecesBelow(rootPath_, path);
    if (!pieces) return osError("mkdir", path, ERROR_INVALID_NAME);
    // The path of each folder on the way, and the deepest of them held.
    std::vector<std::string> ways;
    for (const std::string_view piece : *pieces)
        ways.push_back(joinPath({ways.empty() ? rootPath_ : ways.back(), piece}));
    // For root\a\b\c with only root\a held, `next` falls from 3 to 1, and the loop below opens b
    // from a, then c from b.
    std::size_t next = ways.size();
    while (next > 0 && held_.find(ways[next - 1]) == held_.end()) --next;
    const CheckedFolder* parent = &root_.folder();
    std::string parentPath;
    for (; next < ways.size(); ++next) {
        // At 0 the parent is the root, which is not in held_: its path stays empty and no child
        // count is kept for it.
        if (next > 0) {
            parentPath = ways[next - 1];
            parent = &held_.at(parentPath).folder;
        }
        CheckedEntry entry = openChild(*parent, toWide((*pieces)[next]), OpenUse::FolderToWriteIn);
        // A file in the way reads as it always has.
        if (entry.error == ERROR_DIRECTORY) return osError("mkdir", ways[next], ERROR_ALREADY_EXISTS);
        if (entry.error != ERROR_SUCCESS) return osError("mkdir", ways[next], entry.error);
        switch (entry.kind) {
            case EntryKind::Folder:
                break;
            case EntryKind::File:
            case EntryKind::Link:
            case EntryKind::Elsewhere:
                return osError("mkdir", ways[next], kNotInItsPlace);
        }
        // Room is made only after the open and its checks succeeded, so a failure lets go of no
        // held folder. The folder added here is the next turn's parent.
        makeRoomForOne(parentPath);
        if (!parentPath.empty()) ++held_.at(parentPath).heldChildren;
        held_.emplace(ways[next], HeldFolder{asCheckedFolder(std::move(entry), ways[next]), parentPath, 0, ++clock_});
    }
    return &held_.at(path).folder;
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
