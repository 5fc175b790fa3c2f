// Safe extraction of drivers.zip into a fresh temporary folder.
#pragma once

#include <string>

#include "core/extraction_result.hpp"

namespace qiv {

ExtractionResult extractDriversZip(const std::string& archivePath);

}  // namespace qiv
