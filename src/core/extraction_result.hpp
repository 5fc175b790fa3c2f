// What an extraction of the archive reports.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/extraction_folder.hpp"
#include "core/result.hpp"

namespace qiv {

struct ExtractionResult {
    std::string temporaryFolder;  // empty when none was made or it was removed
    std::int64_t filesWritten = 0;
    std::optional<Error> error;
    // Keeps the temporary folder in place while it is used; null when
    // there is no folder. Let go of it before removing the folder.
    std::unique_ptr<FolderHold> hold;
};

}  // namespace qiv
