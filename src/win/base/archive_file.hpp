// The archive file, opened for the reader: read at the file pointer
// through one read-ahead buffer, never mapped into memory (a mapped read
// of a damaged disc would raise an in-page exception instead of returning
// the error that the program reports).
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/result.hpp"
#include "core/sequential_file.hpp"
#include "core/zip_reader.hpp"

namespace qiv::win {

// The file at `path`, open for reading at its own position: each read
// continues where the last one ended, and the file pointer moves only on
// a seek elsewhere. "open PATH: MESSAGE" when it cannot be opened, "read
// PATH: MESSAGE" for a failed read or seek.
Result<std::unique_ptr<SequentialFile>> openArchiveFile(std::string_view path);

// Opens the archive at `path` and reads its directory: "open PATH: ..."
// when the file cannot be opened, else the reader's errors.
Result<ZipArchive> openZipArchive(std::string_view path);

// Reads the directory of the archive at `path` once, handing each member
// to `visit` and keeping none (a count in constant memory, whatever the
// number of members). The errors of openZipArchive; a failure can come
// after members have been handed out.
Status scanZipArchive(std::string_view path, const std::function<void(const ZipMember&)>& visit);

}  // namespace qiv::win
