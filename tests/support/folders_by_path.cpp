#include "support/folders_by_path.hpp"

#include "core/path_text.hpp"
#include "support/volume_replays.hpp"
#include "win/base/file_system.hpp"
#include "win/base/folder_listing.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

namespace qiv::test {
namespace {

// Creates one folder; a folder there already is fine (a drive root
// reports access denied).
DWORD createFolder(const std::wstring& target) {
    if (CreateDirectoryW(target.c_str(), nullptr)) return ERROR_SUCCESS;
    const DWORD code = GetLastError();
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED) return code;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_SUCCESS;
    return code;
}

}  // namespace

Status makeFoldersByPath(std::string_view path) {
    const std::string folder = cleanPath(path);
    const std::wstring target = win::extendedPath(folder);
    if (win::namesNothing(target)) return win::osError("mkdir", folder, ERROR_INVALID_NAME);
    DWORD code = createFolder(target);
    const std::string parent = directoryPart(folder);
    if ((code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND) && parent != folder) {
        const Status above = makeFoldersByPath(parent);
        if (!above) return above;
        code = createFolder(target);
    }
    if (code != ERROR_SUCCESS) return win::osError("mkdir", folder, code);
    return Status::success();
}

Result<win::UniqueHandle> createFileByPath(std::string_view path) {
    const std::wstring target = win::extendedPath(path);
    if (win::namesNothing(target)) return win::osError("open", path, ERROR_INVALID_NAME);
    win::UniqueHandle file(
        CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return win::osError("open", path, GetLastError());
    return file;
}

std::string piecesOf(std::string_view relative) {
    std::string pieces(relative);
    for (char& c : pieces) {
        if (c == '/') c = '\\';
    }
    return pieces;
}

Result<std::unique_ptr<win::GuardedFolder>> holdFolder(const std::string& path) {
    const std::string leaf = path.substr(path.find_last_of('\\') + 1);
    const std::wstring expected = win::childPath(systemName(directoryPart(path)), win::toWide(leaf));
    Result<win::CheckedFolder> folder =
        win::folderInItsPlace(win::openAndCheck(path, expected, win::OpenUse::FolderToWriteIn), path);
    if (!folder) return folder.error();
    return std::make_unique<win::GuardedFolder>(std::move(*folder));
}

}  // namespace qiv::test
