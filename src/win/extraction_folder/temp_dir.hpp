// The extraction folder: a fresh numbered folder, made and held in one
// call, in a parent folder that the caller chooses.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/extraction_folder.hpp"
#include "core/result.hpp"
#include "win/extraction_folder/guarded_folder.hpp"

namespace qiv::win {

// The system's temporary folder (GetTempPath2W where the system has it,
// else GetTempPathW), without a trailing backslash unless a drive root.
Result<std::string> systemTempFolder();

// Makes "<parentFolder>\<prefix><random 32-bit number>" with `security`
// given to the one call that creates it (never secured afterwards) and
// held from that moment on: the same call opens it as the hold. A name
// that is taken, by anything, draws a new number, up to 10000 attempts
// ("mkdirtemp <parentFolder>\<prefix>*: file already exists"); any other
// failure ends at once ("mkdir PATH: MESSAGE"). The folder made goes by
// its path for others (final_path.hpp) from then on: one that has none is
// removed again and its error returned.
Result<std::unique_ptr<GuardedFolder>> makeExtractionFolder(std::string_view parentFolder, std::string_view prefix,
                                                            FolderSecurity security);

// The descriptor of AdministratorsOnly, in SDDL: protected (nothing
// inherited from above), full control for SYSTEM and for the
// Administrators group, inherited by files and folders below.
inline constexpr wchar_t kAdministratorsOnlySddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

}  // namespace qiv::win
