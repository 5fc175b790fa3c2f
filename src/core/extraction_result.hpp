// What an extraction of the archive reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace qiv {

struct ExtractionResult {
    std::string temporaryDirectory;  // empty when none was made or it was removed
    std::int64_t filesWritten = 0;
    std::optional<Error> error;
};

}  // namespace qiv
