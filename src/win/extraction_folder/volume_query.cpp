// The system's answers about the volume of a folder.
#include "win/extraction_folder/volume_query.hpp"

#include <winternl.h>

#include "win/base/file_system.hpp"
#include "win/base/handle.hpp"
#include "win/base/late_bind.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"

namespace qiv::win {
namespace {

// Nothing but the question: no right to read or change the folder.
UniqueHandle openForVolumeQuery(const std::string& folder) {
    return UniqueHandle(CreateFileW(extendedPath(folder).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

Result<UINT> driveTypeOf(const std::string& folder) {
    const std::wstring path = toWide(folder);
    // The root is a prefix of the path, with a backslash at most added.
    std::wstring root(path.size() + 2, L'\0');
    if (!GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
        return lastError("GetVolumePathNameW", folder);
    }
    return GetDriveTypeW(root.c_str());
}

}  // namespace

Result<VolumeFacts> systemVolumeQuery(const std::string& folder) {
    const UniqueHandle handle = openForVolumeQuery(folder);
    if (!handle) return lastError("open", folder);
    // The open takes a file as readily as a folder, and no folder can be
    // made in a file: it cannot be reached as a folder, like one that is
    // not there.
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &basic, sizeof basic)) {
        return lastError("GetFileInformationByHandleEx", folder);
    }
    if ((basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return osError("open", folder, ERROR_DIRECTORY);

    VolumeFacts facts;
    if (!GetVolumeInformationByHandleW(handle.get(), nullptr, 0, nullptr, nullptr, &facts.fileSystemFlags, nullptr,
                                       0)) {
        return lastError("GetVolumeInformationByHandleW", folder);
    }

    IO_STATUS_BLOCK status{};
    FILE_FS_DEVICE_INFORMATION device{};
    const NTSTATUS queried =
        late::NtQueryVolumeInformationFile(handle.get(), &status, &device, sizeof device, FileFsDeviceInformation);
    if (!NT_SUCCESS(queried)) {
        return osError("NtQueryVolumeInformationFile", folder, late::RtlNtStatusToDosError(queried));
    }
    facts.deviceCharacteristics = device.Characteristics;

    const Result<UINT> driveType = driveTypeOf(folder);
    if (!driveType) return driveType.error();
    facts.driveType = *driveType;
    return facts;
}

}  // namespace qiv::win
