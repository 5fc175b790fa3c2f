// The archive's directory: end records and central directory.
#pragma once

#include <vector>

#include "core/result.hpp"
#include "core/zip_reader.hpp"

namespace qiv {

// The members in central-directory order, with local header offsets
// counted from the start of the source (a prefix such as a self-extractor
// stub is allowed for). Any damage to the directory is kZipNotValid; a
// failing read of the source is passed on unchanged.
Result<std::vector<ZipMember>> readZipDirectory(ZipSource& source);

}  // namespace qiv
