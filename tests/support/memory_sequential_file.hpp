// A file held in memory, for the reader's tests and the fuzz targets, that
// counts the calls made of it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/sequential_file.hpp"

namespace qiv::test {

class MemorySequentialFile final : public SequentialFile {
public:
    explicit MemorySequentialFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t size() const override { return bytes_.size(); }
    Status seek(std::uint64_t offset) override {
        ++seeks_;
        position_ = offset;
        return Status::success();
    }
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        ++reads_;
        if (position_ >= bytes_.size()) return std::size_t{0};
        const std::size_t start = static_cast<std::size_t>(position_);
        const std::size_t count = std::min(buffer.size(), bytes_.size() - start);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(start), count, buffer.begin());
        position_ += count;
        return count;
    }

    std::uint64_t position() const { return position_; }
    std::size_t seeks() const { return seeks_; }
    std::size_t reads() const { return reads_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
    std::size_t seeks_ = 0;
    std::size_t reads_ = 0;
};

}  // namespace qiv::test
