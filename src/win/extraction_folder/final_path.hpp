// The path that names a held folder for other programs: the one the
// elevated utility is given, so that no link the user can change lies on
// its way.
#pragma once

#include <string>

#include "core/result.hpp"
#include "win/extraction_folder/checked_open.hpp"

namespace qiv::win {

// The path of `folder` as the system resolves it from its handle, every
// link above it resolved (GetFinalPathNameByHandleW), in the form users
// write ("C:\...", "\\server\share\..."), checked to open, as another
// program opens it (Win32 path rules), to the very folder that `folder`
// holds: the same file identity (volume and file id; where the volume
// keeps no file ids, FAT's, the same name as the system gives it). While
// the folder is held, Windows renames no folder on that path (it refuses
// to rename a folder with an open entry below it; Wine does not, see the
// threat model in checked_open.cpp), so the path keeps naming it. "GetFinalPathNameByHandle PATH: MESSAGE" or "open
// FINAL: MESSAGE", with kNotInItsPlace for another folder.
Result<std::string> pathForOthers(const CheckedFolder& folder);

}  // namespace qiv::win
