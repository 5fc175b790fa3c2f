// Where the extraction folder goes: the decision, and the one volume query
// it rests on.
#include "win/extraction_folder/extraction_parent.hpp"

#include "core/path_text.hpp"
#include "win/base/growing_buffer.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/folder_calls.hpp"
#include "win/extraction_folder/temp_dir.hpp"

namespace qiv::win {
namespace {

constexpr ULONG kRemoteDevice = 0x00000010;  // FILE_REMOTE_DEVICE, a DDK name

// A volume that cannot be asked counts as one that cannot protect: the
// question is asked only where a wrong yes would matter. Remote is asked
// twice because the two answers can differ (a drive letter mapped to a
// share, a link that leads onto one).
bool protectsAdministratorsOnly(const Result<VolumeFacts>& volume) {
    if (!volume) return false;
    if ((volume->fileSystemFlags & FILE_PERSISTENT_ACLS) == 0) return false;
    if (volume->driveType == DRIVE_REMOTE) return false;
    return (volume->deviceCharacteristics & kRemoteDevice) == 0;
}

}  // namespace

Result<std::string> windowsTempFolder() {
    // The shared Windows folder, not a user's own: the program is
    // terminal-server aware.
    const std::optional<std::wstring> windows =
        fillGrowingBuffer([](wchar_t* buffer, DWORD size) { return GetWindowsDirectoryW(buffer, size); });
    if (!windows) return lastError("GetWindowsDirectoryW");
    return joinPath({fromWide(*windows), "Temp"});
}

Result<std::string> extractionParentFolder(FolderSecurity security) {
    Result<std::string> temp = systemTempFolder();
    if (security == FolderSecurity::SystemDefault) return temp;
    if (temp && protectsAdministratorsOnly(folderCalls.queryVolume(*temp))) return temp;
    return windowsTempFolder();
}

}  // namespace qiv::win
