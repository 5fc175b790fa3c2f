// The in-memory file of tests and fuzzing.
#include "core/sequential_file.hpp"

#include <algorithm>

namespace qiv {

Status MemorySequentialFile::seek(std::uint64_t offset) {
    ++seeks_;
    position_ = offset;
    return Status::success();
}

Result<std::size_t> MemorySequentialFile::read(std::span<std::uint8_t> buffer) {
    ++reads_;
    // Checked before the subtraction below: at position 12 in a 10-byte file, size minus start
    // would wrap to a huge count. It also keeps the narrowing cast to size_t within range.
    if (position_ >= bytes_.size()) return std::size_t{0};
    const std::size_t start = static_cast<std::size_t>(position_);
    const std::size_t count = std::min(buffer.size(), bytes_.size() - start);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(start), count, buffer.begin());
    position_ += count;
    return count;
}

}  // namespace qiv
