// Record layouts of the ZIP format shared by the reader's parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qiv::zipformat {

// Signatures are written as get32 returns them, low byte first in the file: this one is stored as
// 50 4b 03 04.
inline constexpr std::uint32_t kLocalSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralSignature = 0x02014b50;
inline constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::uint32_t kEnd64Signature = 0x06064b50;
inline constexpr std::uint32_t kLocator64Signature = 0x07064b50;
inline constexpr std::uint16_t kZip64ExtraTag = 0x0001;

// Sizes of the fixed parts only; names, extra fields and comments follow them and are sized by
// fields inside the record.
inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndRecordSize = 22;
inline constexpr std::size_t kEnd64RecordSize = 56;
inline constexpr std::size_t kLocator64Size = 20;
inline constexpr std::size_t kMaxCommentSize = 0xffff;

// Little-endian fields at fixed positions of a record already in memory.
inline std::uint16_t get16(std::span<const std::uint8_t> bytes, std::size_t at) {
    // No bounds check: the caller must have `at + 1` inside `bytes`, and get32 and get64 need 4
    // and 8 bytes from `at`.
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

inline std::uint32_t get32(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Widened before the shift, because a high half of 0x8000 or more would overflow a signed int.
    return static_cast<std::uint32_t>(get16(bytes, at)) | (static_cast<std::uint32_t>(get16(bytes, at + 2)) << 16);
}

inline std::uint64_t get64(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint64_t>(get32(bytes, at)) | (static_cast<std::uint64_t>(get32(bytes, at + 4)) << 32);
}

}  // namespace qiv::zipformat
