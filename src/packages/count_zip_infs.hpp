// Driver packages in an archive, counted from its central directory.
#pragma once

#include <cstdint>
#include <string>

namespace qiv {

// Number of .inf file members; -1 when the archive cannot be opened or its
// directory cannot be read.
std::int64_t countZipInfs(const std::string& archivePath);

}  // namespace qiv
