// Folder numbers: rand_s, and a fallback that still differs from draw to
// draw when it fails.
#define _CRT_RAND_S  // declares rand_s
#include <stdlib.h>

#include "win/extraction_folder/folder_numbers.hpp"

#include "win/base/windows.hpp"

namespace qiv::win {
namespace {

constexpr std::uint32_t kGoldenStep = 0x9E3779B9;  // odd: the steps visit all 2^32 states

// A mixing of 32 bits that is one to one, so that distinct states give
// distinct numbers (the finaliser of MurmurHash3).
std::uint32_t mix(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x85EBCA6B;
    value ^= value >> 13;
    value *= 0xC2B2AE35;
    value ^= value >> 16;
    return value;
}

std::uint32_t fallbackSeed() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
    // Two copies started in the same tick still differ by their ids.
    return static_cast<std::uint32_t>(ticks) ^ static_cast<std::uint32_t>(ticks >> 32) ^
           (static_cast<std::uint32_t>(GetCurrentProcessId()) * kGoldenStep);
}

}  // namespace

std::optional<std::uint32_t> systemRandomNumber() {
    unsigned int value = 0;
    if (rand_s(&value) != 0) return std::nullopt;
    return value;
}

std::uint32_t FolderNumbers::operator()() {
    if (const std::optional<std::uint32_t> drawn = source_()) return *drawn;
    if (!seeded_) {
        fallback_ = fallbackSeed();
        seeded_ = true;
    }
    fallback_ += kGoldenStep;
    return mix(fallback_);
}

}  // namespace qiv::win
