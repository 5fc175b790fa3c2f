// Safe extraction of drivers.zip into a fresh temporary folder.
#pragma once

#include <string>

#include "core/extraction_folder.hpp"
#include "core/extraction_result.hpp"

namespace qiv {

// Extracts into a new temporary directory made with `security`.
ExtractionResult extractDriversZip(const std::string& archivePath, FolderSecurity security);

}  // namespace qiv
