// The folder that the extraction folder is made in.
#pragma once

#include <string>

#include "core/extraction_folder.hpp"
#include "core/result.hpp"

namespace qiv::win {

// The system's temporary folder (systemTempFolder). For an
// administrators-only folder, the Windows folder's Temp instead when the
// temporary folder's volume cannot be trusted to hold the descriptor: it
// keeps no access lists (FAT, exFAT), it is remote (a server evaluates the
// descriptor's groups as its own), or it cannot be reached as a folder at
// all (a SUBST or mapped drive letter of the user, which the elevated copy
// does not see; a folder that is not there; a file). The Windows folder's
// Temp is local and kept by the system.
Result<std::string> extractionParentFolder(FolderSecurity security);

// GetWindowsDirectoryW's folder joined with "Temp".
Result<std::string> windowsTempFolder();

}  // namespace qiv::win
