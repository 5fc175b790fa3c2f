// A ZIP archive reader (PKWARE APPNOTE, ZIP64 included) over a
// random-access byte source. Members are listed from the central
// directory; member data is streamed for methods 0 (stored) and 8
// (deflated), bounded by the declared size and checked by CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace qiv {

// Error texts the reader reports.
inline constexpr const char* kZipNotValid = "zip: not a valid zip file";
inline constexpr const char* kZipUnsupportedMethod = "zip: unsupported compression algorithm";
inline constexpr const char* kZipChecksum = "zip: checksum error";
inline constexpr const char* kUnexpectedEof = "unexpected EOF";

// Random access to the archive's bytes. A read returns fewer bytes than
// asked only at the end of the source; an operating-system failure is an
// error in the "read PATH: MESSAGE" form.
class ZipSource {
public:
    virtual ~ZipSource() = default;
    virtual std::uint64_t size() const = 0;
    virtual Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
};

struct ZipMember {
    std::string name;             // stored name, raw bytes as recorded
    std::uint8_t hostSystem = 0;  // upper byte of "version made by"
    std::uint32_t externalAttributes = 0;
    std::uint16_t flags = 0;  // general purpose bit flag
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0;

    bool hasDataDescriptor() const { return (flags & 0x8) != 0; }
};

class ZipArchive;
class InflaterCache;

// The uncompressed bytes of one member. read() fills up to the buffer's
// size and returns 0 at the end, after the length and CRC-32 checks have
// passed; any failure is returned as an error and the stream is done.
class ZipMemberStream {
public:
    ZipMemberStream(ZipMemberStream&&) noexcept;
    ZipMemberStream& operator=(ZipMemberStream&&) noexcept;
    ~ZipMemberStream();

    Result<std::size_t> read(std::span<std::uint8_t> buffer);

    class Impl;

private:
    friend class ZipArchive;
    explicit ZipMemberStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class ZipArchive {
public:
    // Reads the end records and the whole central directory.
    static Result<ZipArchive> open(std::unique_ptr<ZipSource> source);

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    const std::vector<ZipMember>& members() const { return members_; }

    // Checks the local header and the method; the stream reads through
    // this archive's source, so the archive must outlive it.
    Result<ZipMemberStream> openMember(std::size_t index);

private:
    ZipArchive(std::unique_ptr<ZipSource> source, std::vector<ZipMember> members);
    // Both on the heap, so that streams keep them when the archive moves.
    std::unique_ptr<ZipSource> source_;
    std::unique_ptr<InflaterCache> inflaters_;
    std::vector<ZipMember> members_;
};

}  // namespace qiv
