// The archive file, opened for the reader.
#pragma once

#include <memory>
#include <string_view>

#include "core/result.hpp"
#include "core/zip_reader.hpp"

namespace qiv::win {

// Opens a file for reading as an archive source ("open PATH: MESSAGE").
Result<std::unique_ptr<ZipSource>> openZipSource(std::string_view path);

// Opens the archive at `path` and reads its directory: "open PATH: ..."
// when the file cannot be opened, else the reader's errors.
Result<ZipArchive> openZipArchive(std::string_view path);

}  // namespace qiv::win
