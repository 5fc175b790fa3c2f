// Builds small ZIP archives for tests, with every field open to tampering
// so that damaged and hostile archives can be made on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qiv::test {

struct ZipEntryPlan {
    std::string name;             // stored name, raw bytes
    std::string data;             // uncompressed content
    std::uint16_t method = 8;     // 0 stored, 8 deflated, anything else written raw
    std::uint8_t hostSystem = 3;  // upper byte of "version made by"
    std::uint32_t externalAttributes = 0;
    bool dataDescriptor = false;      // bit 3 and a descriptor after the data
    bool descriptorSignature = true;  // the descriptor's optional signature
    bool zip64 = false;               // ZIP64 extra fields in both headers
    std::uint16_t extraFlags = 0;     // general purpose bits or-ed in (0x800: UTF-8 names)

    // Tampering: replace what the builder would compute.
    std::optional<std::uint32_t> centralCrc;                 // CRC in the central directory
    std::optional<std::uint32_t> localCrc;                   // CRC in the local header
    std::optional<std::uint32_t> descriptorCrc;              // CRC in the data descriptor
    std::optional<std::uint64_t> declaredUncompressedSize;   // central (and local) size
    std::optional<std::uint64_t> declaredCompressedSize;     // central (and local) size
    std::optional<std::uint64_t> declaredLocalHeaderOffset;  // central directory's offset
    std::optional<std::string> rawCompressedData;            // bytes written as the member's data
    bool badLocalSignature = false;
};

struct ZipPlan {
    std::vector<ZipEntryPlan> entries;
    std::string comment;
    bool zip64EndRecords = false;                     // ZIP64 end record and locator
    std::string prefix;                               // bytes before the archive; offsets count them
    std::string trailer;                              // bytes after the end record
    std::optional<std::uint64_t> declaredEntryCount;  // end record's member count
};

// A plan of these members and nothing else.
inline ZipPlan planOf(std::vector<ZipEntryPlan> entries) {
    ZipPlan plan;
    plan.entries = std::move(entries);
    return plan;
}

// One member of this name and content, by this method.
inline ZipEntryPlan entryPlan(std::string name, std::string data, std::uint16_t method = 8) {
    ZipEntryPlan plan;
    plan.name = std::move(name);
    plan.data = std::move(data);
    plan.method = method;
    return plan;
}

// The archive's bytes.
std::string buildZip(const ZipPlan& plan);

// Raw deflate (no zlib header) of the data, as method 8 stores it.
std::string deflateRaw(const std::string& data);

// Convenience: one deflated file member per (name, data) pair.
std::string buildSimpleZip(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace qiv::test
