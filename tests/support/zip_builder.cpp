// Writes archives field by field, so that each field can be told a lie.
#include "support/zip_builder.hpp"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace qiv::test {
namespace {

// Turns a ZipPlan into archive bytes by appending to a single string, whose size at any moment is
// the offset of whatever comes next. For each entry buildZip settles the payload, CRC and sizes in
// a Member, writes the local header, payload and optional descriptor, and keeps the Member. The
// central directory follows from those kept Members because it repeats their values and needs
// their offsets. The end records come last, since they state where the directory starts and how
// long it is. Declared values in the plan change only what the headers claim, not the payload
// bytes.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kLocator64Signature = 0x07064b50;
constexpr std::uint16_t kZip64ExtraTag = 0x0001;
constexpr std::uint32_t kMax32 = 0xffffffff;
constexpr std::uint16_t kMax16 = 0xffff;
// 1 January 2020, 12:00, MS-DOS form; the reader ignores times.
constexpr std::uint16_t kDosTime = 12 << 11;
constexpr std::uint16_t kDosDate = ((2020 - 1980) << 9) | (1 << 5) | 1;

// Low byte first, whatever the host's byte order; put32 and put64 build on this, so
// kLocalSignature comes out as 50 4b 03 04, "PK" and two bytes.
void put16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value & 0xffff));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value & kMax32));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

// zlib takes the length as a uInt, which can be narrower than size_t, so the data goes in pieces
// of at most 1 GiB with the running CRC handed back in. Empty data gives 0.
std::uint32_t crcOf(const std::string& data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
    std::size_t left = data.size();
    while (left > 0) {
        const uInt chunk = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        left -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

// All ones in a 32-bit field sends the reader to the ZIP64 extra field. A zip64 entry gets the
// marker even when its value would fit.
std::uint32_t clamp32(std::uint64_t value, bool zip64) { return zip64 ? kMax32 : static_cast<std::uint32_t>(value); }

// What the builder works out for one member before writing its headers.
struct Member {
    // Borrowed from the ZipPlan given to buildZip, whose entries must stay in place until the
    // central directory is written.
    const ZipEntryPlan* plan;
    std::string payload;
    std::uint32_t crc;
    // The sizes the headers claim, which may differ from payload.size() when the plan declares its
    // own.
    std::uint64_t compressedSize;
    std::uint64_t uncompressedSize;
    std::uint64_t localOffset;
};

std::uint16_t versionNeeded(const ZipEntryPlan& entry) { return entry.zip64 ? 45 : 20; }

// extraFlags can add bits but not clear any; setting 0x0008 there claims a descriptor without one
// being written.
std::uint16_t flagsOf(const ZipEntryPlan& entry) {
    return static_cast<std::uint16_t>((entry.dataDescriptor ? 0x0008 : 0x0000) | entry.extraFlags);
}

void writeLocal(std::string& out, const Member& member) {
    const ZipEntryPlan& entry = *member.plan;
    // With a descriptor the local header carries zeros, as streaming writers do.
    const bool streamed = entry.dataDescriptor;
    // A planned localCrc wins even over the zero of a streamed entry.
    const std::uint32_t crc = entry.localCrc.value_or(streamed ? 0 : member.crc);
    const std::uint64_t compressed = streamed ? 0 : member.compressedSize;
    const std::uint64_t uncompressed = streamed ? 0 : member.uncompressedSize;
    // The damaged signature differs in its first byte only: 51 instead of 50.
    put32(out, entry.badLocalSignature ? 0x04034b51 : kLocalSignature);
    put16(out, versionNeeded(entry));
    put16(out, flagsOf(entry));
    put16(out, entry.method);
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, crc);
    put32(out, clamp32(compressed, entry.zip64));
    put32(out, clamp32(uncompressed, entry.zip64));
    put16(out, static_cast<std::uint16_t>(entry.name.size()));
    // 20 is the tag and length (4 bytes) plus two 8-byte sizes.
    put16(out, entry.zip64 ? 20 : 0);
    out += entry.name;
    if (entry.zip64) {
        put16(out, kZip64ExtraTag);
        put16(out, 16);
        // The extra field puts the uncompressed size first, the reverse of the header fields
        // above.
        put64(out, uncompressed);
        put64(out, compressed);
    }
}

void writeDescriptor(std::string& out, const Member& member) {
    const ZipEntryPlan& entry = *member.plan;
    if (entry.descriptorSignature) put32(out, kDescriptorSignature);
    put32(out, entry.descriptorCrc.value_or(member.crc));
    if (entry.zip64) {
        // Compressed size first here, unlike in the extra field.
        put64(out, member.compressedSize);
        put64(out, member.uncompressedSize);
    } else {
        put32(out, static_cast<std::uint32_t>(member.compressedSize));
        put32(out, static_cast<std::uint32_t>(member.uncompressedSize));
    }
}

void writeCentral(std::string& out, const Member& member) {
    const ZipEntryPlan& entry = *member.plan;
    const std::uint64_t offset = entry.declaredLocalHeaderOffset.value_or(member.localOffset);
    put32(out, kCentralSignature);
    // The host goes in the upper byte: host 3 with version 20 gives 0x0314.
    put16(out, static_cast<std::uint16_t>((entry.hostSystem << 8) | versionNeeded(entry)));
    put16(out, versionNeeded(entry));
    put16(out, flagsOf(entry));
    put16(out, entry.method);
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, entry.centralCrc.value_or(member.crc));
    put32(out, clamp32(member.compressedSize, entry.zip64));
    put32(out, clamp32(member.uncompressedSize, entry.zip64));
    put16(out, static_cast<std::uint16_t>(entry.name.size()));
    // 4 bytes of tag and length plus three 8-byte values; the local header's extra field has no
    // offset and is 8 bytes shorter.
    put16(out, entry.zip64 ? 28 : 0);
    put16(out, 0);  // comment length
    put16(out, 0);  // disk number start
    put16(out, 0);  // internal attributes
    put32(out, entry.externalAttributes);
    put32(out, clamp32(offset, entry.zip64));
    out += entry.name;
    if (entry.zip64) {
        put16(out, kZip64ExtraTag);
        put16(out, 24);
        put64(out, member.uncompressedSize);
        put64(out, member.compressedSize);
        put64(out, offset);
    }
}

void writeEndRecords(std::string& out, const ZipPlan& plan, std::uint64_t centralOffset, std::uint64_t centralSize) {
    const std::uint64_t count = plan.declaredEntryCount.value_or(plan.entries.size());
    if (plan.zip64EndRecords) {
        // Taken before the record is appended, because the locator must point at its signature.
        const std::uint64_t end64Offset = out.size();
        put32(out, kEnd64Signature);
        // Leaves out the signature and this field itself: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        put64(out, 44);  // size of the rest of this record
        put16(out, 45);  // version made by
        put16(out, 45);  // version needed
        put32(out, 0);   // this disk
        put32(out, 0);   // disk of the central directory
        put64(out, count);
        put64(out, count);
        put64(out, centralSize);
        put64(out, centralOffset);
        put32(out, kLocator64Signature);
        put32(out, 0);  // disk of the ZIP64 end record
        put64(out, end64Offset);
        put32(out, 1);  // total disks
    }
    const bool big = plan.zip64EndRecords;
    put32(out, kEndSignature);
    put16(out, 0);
    put16(out, 0);
    // Saturated fields direct the reader to the ZIP64 record, which holds the real values.
    put16(out, big ? kMax16 : static_cast<std::uint16_t>(count));
    put16(out, big ? kMax16 : static_cast<std::uint16_t>(count));
    put32(out, big ? kMax32 : static_cast<std::uint32_t>(centralSize));
    put32(out, big ? kMax32 : static_cast<std::uint32_t>(centralOffset));
    put16(out, static_cast<std::uint16_t>(plan.comment.size()));
    out += plan.comment;
}

}  // namespace

std::string deflateRaw(const std::string& data) {
    z_stream stream{};
    // Negative window bits ask zlib for raw deflate with a 32 KiB window and no header or
    // checksum.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        ADD_FAILURE() << "deflateInit2 failed";
        return {};
    }
    // deflateBound gives room for the worst case, so one deflate call with Z_FINISH can complete;
    // the surplus is cut off afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) ADD_FAILURE() << "deflate did not finish";
    return out;
}

std::string buildZip(const ZipPlan& plan) {
    std::string out = plan.prefix;
    std::vector<Member> members;
    members.reserve(plan.entries.size());
    for (const ZipEntryPlan& entry : plan.entries) {
        // The CRC covers the uncompressed data even when rawCompressedData replaces the payload.
        // out.size() is read before the local header is written, so it is that header's offset,
        // prefix included.
        Member member{&entry, {}, crcOf(entry.data), 0, 0, out.size()};
        if (entry.rawCompressedData) {
            member.payload = *entry.rawCompressedData;
        } else {
            member.payload = entry.method == 8 ? deflateRaw(entry.data) : entry.data;
        }
        member.compressedSize = entry.declaredCompressedSize.value_or(member.payload.size());
        member.uncompressedSize = entry.declaredUncompressedSize.value_or(entry.data.size());
        writeLocal(out, member);
        out += member.payload;
        if (entry.dataDescriptor) writeDescriptor(out, member);
        members.push_back(std::move(member));
    }
    const std::uint64_t centralOffset = out.size();
    for (const Member& member : members) writeCentral(out, member);
    // The size is computed before the call appends anything, so it covers the central directory
    // alone.
    writeEndRecords(out, plan, centralOffset, out.size() - centralOffset);
    out += plan.trailer;
    return out;
}

// Members keep the order given, and repeated names are all written. Empty data is deflated too, so
// its payload is not empty.
std::string buildSimpleZip(const std::vector<std::pair<std::string, std::string>>& files) {
    ZipPlan plan;
    for (const auto& [name, data] : files) {
        ZipEntryPlan entry;
        entry.name = name;
        entry.data = data;
        plan.entries.push_back(std::move(entry));
    }
    return buildZip(plan);
}

}  // namespace qiv::test
