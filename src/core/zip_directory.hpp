// The archive's directory: end records and central directory.
#pragma once

#include <functional>
#include <vector>

#include "core/result.hpp"
#include "core/zip_reader.hpp"

namespace qiv {

// The members in central-directory order, with local header offsets
// counted from the start of the source (a prefix such as a self-extractor
// stub is allowed for). Any damage to the directory is kZipNotValid; a
// failing read of the source is passed on unchanged.
Result<std::vector<ZipMember>> readZipDirectory(ZipSource& source);

// The same directory, read the same way and with the same errors, with
// each member handed to `visit` as it is read instead of being kept: the
// member is valid during the call only. A failure can come after members
// have been handed out; the visitor must count on nothing until the scan
// has succeeded.
Status scanZipDirectory(ZipSource& source, const std::function<void(const ZipMember&)>& visit);

}  // namespace qiv
