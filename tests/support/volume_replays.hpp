// What Windows answers where Wine cannot show it, replayed through the
// information query (win/information_query_probe.hpp): the classes that FAT
// and exFAT answer, and the names that Windows gives through a junction
// and for an 8.3 alias. Each is a replacement to hand to
// win::ReplacedInformationQuery; what it does not change, it passes on to
// the system.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "win/information_query_probe.hpp"

namespace qiv::test {

// FAT and exFAT (the file-system sample's query tables): All, Basic,
// Standard, Internal, Ea, Position, Name, NormalizedName, AlternateName and
// NetworkOpen; as folder listings Directory, Full, IdFull, Names, Both and
// IdBoth. Any other class gives ERROR_INVALID_PARAMETER
// (STATUS_INVALID_PARAMETER), FileAttributeTagInfo among them.
win::InformationQuery fatVolumeQueries();

// A folder whose system name is `linkName` ("\??\C:\users\root\Temp")
// as a junction, directory symbolic link or mount point to `targetName`
// (kRamTemp, on another volume): the link opened as itself keeps its own
// name, everything opened through it is named by the target.
win::ReplacedQueries namesThroughJunction(std::wstring linkName, std::wstring targetName);

// A folder on another volume, as the system names it: a junction's target.
inline const std::wstring kRamTemp = L"\\Device\\HarddiskVolume9\\RamTemp";

// The folder `longName` opened by its 8.3 alias: FAT reports the last
// component as the alias, every component above by its long name. Only a
// handle whose name is exactly `longName` changes (to `aliasName`).
win::ReplacedQueries nameByAlias(std::wstring longName, std::wstring aliasName);

// Answers FileBasicInfo for the entry named `name` with the reparse-point
// attribute added: a link as Windows shows it opened as itself.
win::InformationQuery linkAt(std::wstring name);

// The setups above as a table, each made for a temporary folder whose
// system name is given: FAT or exFAT, a TEMP that is a junction, a TEMP
// written as an 8.3 alias.
struct VolumeReplay {
    const char* what;
    win::ReplacedQueries (*forTemp)(const std::wstring& tempName);
};
const std::vector<VolumeReplay>& windowsVolumeReplays();
inline void PrintTo(const VolumeReplay& replay, std::ostream* os) { *os << replay.what; }

// The system's name for what `path` opens (links followed), as queryName
// gives it; empty when it cannot be asked.
std::wstring systemName(const std::string& path);

}  // namespace qiv::test
