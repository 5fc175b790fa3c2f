// An archive held in memory, for the reader's tests and the fuzz targets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/zip_reader.hpp"

namespace qiv::test {

// Serves reads at any offset from a vector of bytes that it owns, so that a reader can work
// without a file.
class MemoryZipSource final : public ZipSource {
public:
    explicit MemoryZipSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        // Must come before the subtraction below, which would wrap past the end. A read that
        // crosses the end is cut short: of 10 bytes, 8 asked for at offset 6 give 4.
        if (offset >= bytes_.size()) return std::size_t{0};
        const std::size_t start = static_cast<std::size_t>(offset);
        const std::size_t count = std::min(buffer.size(), bytes_.size() - start);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(start), count, buffer.begin());
        return count;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace qiv::test
