// Not part of the program's interface: the extraction folder's maker with
// the numbers and the creation call given by the caller, so that the tests
// force collisions and look at what the creation is given. The program
// calls makeExtractionFolder, which passes the system's random numbers and
// createAndHold.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "win/extraction_folder/temp_dir.hpp"

namespace qiv::win {

using FolderCreator = std::function<CheckedEntry(std::string_view path, PSECURITY_DESCRIPTOR descriptor)>;

Result<std::unique_ptr<GuardedFolder>> makeNumberedFolder(
    std::string_view parentFolder, std::string_view prefix, FolderSecurity security,
    const std::function<std::uint32_t()>& random, const FolderCreator& create);

}  // namespace qiv::win
