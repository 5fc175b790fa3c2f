// Safe extraction of drivers.zip into a fresh temporary folder.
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

ExtractionResult extractDriversZip(const std::string& archivePath);

}  // namespace qiv
