// Random access to an archive over a file read at its own position. The
// reader takes an archive from front to back (directory first, then the
// members in directory order), so one read-ahead buffer turns its many
// small reads into few large ones and its offsets into almost no seeks.
#pragma once

#include <cstddef>
#include <memory>

#include "core/sequential_file.hpp"
#include "core/zip_reader.hpp"

namespace qiv {

inline constexpr std::size_t kReadAheadBufferSize = 256 * 1024;

// The file's bytes as a ZipSource. A read is served from the buffer where
// it can be, else by refilling the buffer with one read of the file; reads
// of at least the buffer's size go straight into the caller's buffer. The
// file is sought only when a read is not where the last one ended; a
// short step forward is read through instead. Errors of the file come out
// of readAt unchanged, and only for the bytes asked for: when a fill
// fails, the asked-for bytes are read once more on their own. A buffer
// size of 0 counts as 1.
std::unique_ptr<ZipSource> readAheadSource(std::unique_ptr<SequentialFile> file,
                                           std::size_t bufferSize = kReadAheadBufferSize);

}  // namespace qiv
