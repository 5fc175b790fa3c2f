// The final path of a held folder, and its check by file identity.
#include "win/extraction_folder/final_path.hpp"

#include <algorithm>
#include <iterator>

#include "core/extended_path.hpp"
#include "win/base/file_system.hpp"
#include "win/base/handle.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/folder_calls.hpp"

namespace qiv::win {
namespace {

// Whether `opened` is the folder `held` opened: ERROR_SUCCESS when it is,
// kNotInItsPlace when it is not, else the code of the query that failed.
DWORD sameFolder(const CheckedFolder& held, HANDLE opened) {
    FILE_ID_INFO heldId{};
    FILE_ID_INFO openedId{};
    DWORD code = folderCalls.queryInformation(held.handle.get(), FileIdInfo, &heldId, sizeof heldId);
    if (code == ERROR_SUCCESS) {
        code = folderCalls.queryInformation(opened, FileIdInfo, &openedId, sizeof openedId);
        if (code != ERROR_SUCCESS) return code;
        const bool same = heldId.VolumeSerialNumber == openedId.VolumeSerialNumber &&
                          std::equal(std::begin(heldId.FileId.Identifier), std::end(heldId.FileId.Identifier),
                                     std::begin(openedId.FileId.Identifier));
        return same ? ERROR_SUCCESS : kNotInItsPlace;
    }
    if (!refusesClass(code)) return code;
    // No file ids (FAT, exFAT): the name the system gives, as for every
    // entry the program checks. The held folder cannot be renamed, so no
    // other folder has its name.
    std::wstring named;
    code = folderCalls.queryName(opened, named);
    if (code != ERROR_SUCCESS) return code;
    return namedAt(named, held.name) ? ERROR_SUCCESS : kNotInItsPlace;
}

}  // namespace

Result<std::string> pathForOthers(const CheckedFolder& folder) {
    std::wstring final;
    const DWORD queried = folderCalls.queryFinalPath(folder.handle.get(), final);
    if (queried != ERROR_SUCCESS) return osError("GetFinalPathNameByHandle", folder.path, queried);
    std::string path = withoutExtendedPrefix(fromWide(final));
    // Opened as the utility will open it: by the plain path, parsed by the
    // Win32 rules; the folder as itself, shared with everyone, for its
    // attributes alone (which take no part in sharing checks).
    const UniqueHandle opened(CreateFileW(toWide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!opened.valid()) return lastError("open", path);
    const DWORD same = sameFolder(folder, opened.get());
    if (same != ERROR_SUCCESS) return osError("open", path, same);
    return path;
}

}  // namespace qiv::win
