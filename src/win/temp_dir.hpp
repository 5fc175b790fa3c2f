// A fresh folder in the system's temporary folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/extraction_folder.hpp"
#include "core/result.hpp"
#include "win/folder_handles.hpp"
#include "win/guarded_folder.hpp"
#include "win/windows.hpp"

namespace qiv::win {

// The system's temporary folder (GetTempPath2W where the system has it,
// else GetTempPathW), without a trailing backslash unless a drive root.
Result<std::string> systemTempFolder();

// Creates "<temp>\<prefix><random 32-bit number>", retrying on a collision
// up to 10000 times ("mkdirtemp <temp>\<prefix>*: file already exists").
Result<std::string> makeTempDirectory(std::string_view prefix);

// The same with the numbers drawn from `random` (tests force collisions).
Result<std::string> makeTempDirectoryUsing(std::string_view prefix, const std::function<std::uint32_t()>& random);

// The extraction folder: made in `parent` by makeTempDirectory's rules
// with `security` given to the one call that creates it (never secured
// afterwards), and held from that moment on: the same call opens it as the
// hold.
Result<std::unique_ptr<GuardedFolder>> makeExtractionFolder(std::string_view parent, std::string_view prefix,
                                                            FolderSecurity security);

// The descriptor of AdministratorsOnly, in SDDL: protected (nothing
// inherited from above), full control for SYSTEM and for the
// Administrators group, inherited by files and folders below.
inline constexpr wchar_t kAdministratorsOnlySddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// How a folder is made: in the program createHeldFolder with the
// attributes' descriptor (null attributes for the system's default
// security), which creates the folder and opens its hold in one call.
using FolderCreator = std::function<CreatedFolder(const std::wstring& extendedPath, SECURITY_ATTRIBUTES* attributes)>;

// makeTempDirectoryUsing with `security` and the creation in `create`
// (tests look at what the creation is given).
Result<std::string> makeTempDirectoryUsing(std::string_view prefix, FolderSecurity security,
                                           const std::function<std::uint32_t()>& random, const FolderCreator& create);

}  // namespace qiv::win
