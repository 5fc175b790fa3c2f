// What the program asks of the volume that holds a folder: whether it
// keeps access lists and whether it is remote. The program asks it through
// the folder calls' table (folder_calls.hpp), so that the tests can answer
// as volumes that Wine does not have would.
#pragma once

#include <string>

#include "core/result.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {

// The system's answers, as they come.
struct VolumeFacts {
    DWORD fileSystemFlags = 0;        // GetVolumeInformationByHandleW (FILE_PERSISTENT_ACLS, ...)
    UINT driveType = DRIVE_UNKNOWN;   // GetDriveTypeW of the folder's volume root
    ULONG deviceCharacteristics = 0;  // FileFsDeviceInformation (FILE_REMOTE_DEVICE, ...)
};

// The folder opened as the system follows its name (a link to another
// volume answers for that volume), asked by handle; the drive type from
// the folder's volume root. An error names the call that failed; a path
// that names a file is the error "open PATH: The directory name is
// invalid." (ERROR_DIRECTORY).
Result<VolumeFacts> systemVolumeQuery(const std::string& folder);

}  // namespace qiv::win
