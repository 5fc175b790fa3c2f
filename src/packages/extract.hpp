// Safe extraction of drivers.zip into a fresh temporary folder.
#pragma once

#include <functional>
#include <string>

#include "core/extraction_folder.hpp"
#include "core/extraction_result.hpp"

namespace qiv {

// Asked during the extraction: true when it is to stop.
using StopRequested = std::function<bool()>;

// Extracts into a new temporary directory made with `security`. When
// `stopRequested` says so, the extraction stops before the next member or
// the next piece of one, or while the members are planned, with an error:
// the folder and what was written are the caller's to remove. When every
// member is written, the folder's path is checked once more to name it
// (ExtractionFolder); where it no longer does, that is the extraction's
// error, and the folder stays as after any failure in the member loop.
ExtractionResult extractDriversZip(const std::string& archivePath, FolderSecurity security,
                                   const StopRequested& stopRequested = {});

}  // namespace qiv
