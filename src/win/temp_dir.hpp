// A fresh folder in the system's temporary folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qiv::win {

// The system's temporary folder (GetTempPath2W where the system has it,
// else GetTempPathW), without a trailing backslash unless a drive root.
Result<std::string> systemTempFolder();

// Creates "<temp>\<prefix><random 32-bit number>", retrying on a collision
// up to 10000 times ("mkdirtemp <temp>\<prefix>*: file already exists").
Result<std::string> makeTempDirectory(std::string_view prefix);

// The same with the numbers drawn from `random` (tests force collisions).
Result<std::string> makeTempDirectoryUsing(std::string_view prefix, const std::function<std::uint32_t()>& random);

}  // namespace qiv::win
