// What an extraction of the archive reports.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/extraction_folder.hpp"
#include "core/result.hpp"

namespace qiv {

struct ExtractionResult {
    // Null when none was made or it was removed again.
    std::unique_ptr<ExtractionFolder> folder;
    std::int64_t filesWritten = 0;
    std::optional<Error> error;
};

}  // namespace qiv
