// What Windows answers where Wine cannot show it, replayed through the
// information and name queries of the folder calls' table
// (win/extraction_folder/folder_calls_probe.hpp): the classes that FAT and exFAT answer, and
// the names that Windows gives through a junction. Each is a replacement
// to hand to win::ReplacedFolderCalls; what it does not change, it passes
// on to the system. With them, in one table, a
// TEMP written as an 8.3 alias, which Wine resolves as FAT does.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "win/extraction_folder/folder_calls_probe.hpp"

namespace qiv::test {

// FAT and exFAT (the file-system sample's query tables): All, Basic,
// Standard, Internal, Ea, Position, Name, NormalizedName, AlternateName and
// NetworkOpen; as folder listings Directory, Full, IdFull, Names, Both and
// IdBoth. Any other class gives ERROR_INVALID_PARAMETER
// (STATUS_INVALID_PARAMETER), FileAttributeTagInfo among them.
win::FolderCallReplacements fatVolumeQueries();

// A folder whose system name is `linkName` ("\??\C:\users\root\Temp")
// as a junction, directory symbolic link or mount point to `targetName`
// (kRamTemp, on another volume): the link opened as itself keeps its own
// name, everything opened through it is named by the target.
win::FolderCallReplacements namesThroughJunction(std::wstring linkName, std::wstring targetName);

// A folder on another volume, as the system names it: a junction's target.
inline const std::wstring kRamTemp = L"\\Device\\HarddiskVolume9\\RamTemp";

// The setups above as a table, each made for a temporary folder: the
// replacement for the folder whose system name is given (none: the
// system's own answers), and the path by which the program is given the
// folder. FAT or exFAT, a TEMP that is a junction, and a TEMP written as
// an 8.3 alias: the program makes its folder by a path that holds an
// alias, and the system names what it opens there by the long names
// (FAT does so for every component but the last one opened, never an
// alias here, since the program names its own folder; Wine resolves the
// alias to the host's path). So the names differ from the path the
// program was given: a record taken from the path, not from the new
// folder's own handle, fails the check of everything below it. NTFS
// names an entry as it was opened, aliases kept, which is the path
// itself and shows nothing that a plain TEMP does not.
struct VolumeReplay {
    const char* what;
    win::FolderCallReplacements (*forTemp)(const std::wstring& tempName);
    std::string (*tempPath)(const std::string& path);
};
const std::vector<VolumeReplay>& windowsVolumeReplays();
inline void PrintTo(const VolumeReplay& replay, std::ostream* os) { *os << replay.what; }

// Whether two of the system's names are the same, as the system compares
// them: ordinal, case ignored.
bool sameText(std::wstring_view a, std::wstring_view b);

// The system's name for what `path` opens (links followed), as queryName
// gives it; empty when it cannot be asked.
std::wstring systemName(const std::string& path);

// `path` with every component that has an 8.3 alias written as the alias
// (GetShortPathNameW); a test fails where that changes nothing, since the
// case would then show nothing.
std::string shortPath(const std::string& path);

}  // namespace qiv::test
