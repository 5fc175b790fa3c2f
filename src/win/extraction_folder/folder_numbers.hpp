// The numbers of fresh folder names ("qiv-virtio-N").
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace qiv::win {

// rand_s, the system's cryptographic generator; nullopt when it fails.
std::optional<std::uint32_t> systemRandomNumber();

// Draws from a source (rand_s in the program); where a draw fails, takes a
// number from the performance counter and the process id instead, a
// different one on each such draw, so that the retries after collisions
// never try one name over and over. Copies draw on their own.
class FolderNumbers {
public:
    using Source = std::function<std::optional<std::uint32_t>()>;

    FolderNumbers() : FolderNumbers(systemRandomNumber) {}
    explicit FolderNumbers(Source source) : source_(std::move(source)) {}

    std::uint32_t operator()();

private:
    Source source_;
    bool seeded_ = false;
    std::uint32_t fallback_ = 0;
};

}  // namespace qiv::win
