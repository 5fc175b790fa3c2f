// A file read at its own position, as an operating system reads it: one
// seek moves the position, each read continues where the last one ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/result.hpp"

namespace qiv {

// A new file stands at offset 0. A read fills the whole buffer unless the
// end of the file comes first, and moves the position past what it read.
// Seeking past the end is allowed; reads there give 0 bytes. Failures of
// the operating system are errors in the "read PATH: MESSAGE" form, seeks
// included, since a seek only serves a read.
class SequentialFile {
public:
    virtual ~SequentialFile() = default;
    virtual std::uint64_t size() const = 0;
    virtual Status seek(std::uint64_t offset) = 0;
    virtual Result<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
};

}  // namespace qiv
