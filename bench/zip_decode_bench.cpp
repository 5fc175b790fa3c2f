// Decodes every member of an archive and checks its CRC-32, writing
// nothing: either through the program's reader ("reader") or through a
// plain zlib loop over the same members with the same buffer sizes
// ("zlib"), the bound the reader is measured against.
//
//   zip_decode_bench reader|zlib ARCHIVE
//
// Prints the mode, the wall time in seconds and the uncompressed bytes.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/zip_reader.hpp"
#include "file_source.hpp"

namespace {

// Times one of two ways to decode an archive's members: the program's member streams, or a direct
// loop of pread, inflate and crc32. Both take the member list from the same ZipArchive, and the
// clock starts before the file is opened, so opening it counts in both times. The direct loop
// reads through the descriptor of the source that was moved into the archive, so it depends on
// that source staying open. Both add the decoded bytes to a total that main starts at 0.
constexpr std::size_t kOutputBufferSize = 256 * 1024;  // what extraction uses
constexpr std::size_t kInputBufferSize = 64 * 1024;    // what the reader uses

bool decodeWithReader(qiv::ZipArchive& archive, std::uint64_t& total) {
    std::vector<std::uint8_t> buffer(kOutputBufferSize);
    for (std::size_t index = 0; index < archive.members().size(); ++index) {
        qiv::Result<qiv::ZipMemberStream> stream = archive.openMember(index);
        if (!stream) {
            std::fprintf(stderr, "%s: %s\n", archive.members()[index].name.c_str(), stream.error().message().c_str());
            return false;
        }
        while (true) {
            qiv::Result<std::size_t> got = stream->read(buffer);
            if (!got) {
                std::fprintf(stderr, "%s: %s\n", archive.members()[index].name.c_str(), got.error().message().c_str());
                return false;
            }
            // A read of 0 bytes marks the end of the member; an error comes back as a failed
            // result instead.
            if (*got == 0) break;
            total += *got;
        }
    }
    return true;
}

// The bound: nothing but pread, inflate and crc32 per member.
bool decodeWithZlib(const qiv::ZipArchive& archive, int fd, std::uint64_t& total) {
    std::vector<std::uint8_t> input(kInputBufferSize);
    std::vector<std::uint8_t> output(kOutputBufferSize);
    for (const qiv::ZipMember& member : archive.members()) {
        std::uint8_t header[30];
        if (pread(fd, header, sizeof header, static_cast<off_t>(member.localHeaderOffset)) != 30) return false;
        // The data follows the local header's own name and extra field, whose two lengths are at
        // 26 and 28, low byte first.
        std::uint64_t at =
            member.localHeaderOffset + 30 + (header[26] | header[27] << 8) + (header[28] | header[29] << 8);
        std::uint64_t left = member.compressedSize;
        uLong crc = crc32(0L, Z_NULL, 0);
        if (member.method == 0) {
            while (left > 0) {
                // Stored bytes need no decoding, so they are read straight into the larger output
                // buffer and summed there.
                const ssize_t got =
                    pread(fd, output.data(), std::min<std::uint64_t>(left, output.size()), static_cast<off_t>(at));
                if (got <= 0) return false;
                crc = crc32(crc, output.data(), static_cast<uInt>(got));
                at += static_cast<std::uint64_t>(got);
                left -= static_cast<std::uint64_t>(got);
                total += static_cast<std::uint64_t>(got);
            }
        } else {
            z_stream stream{};
            inflateInit2(&stream, -MAX_WBITS);
            int status = Z_OK;
            while (status != Z_STREAM_END) {
                // Refills only when the last input is used up. While inflate still has some,
                // because the output buffer filled first, the loop goes round with a fresh output
                // buffer and the same input.
                if (stream.avail_in == 0) {
                    // Capping the read at `left` keeps the next member's bytes out: 100,000
                    // compressed bytes come as 65,536 and then 34,464.
                    const ssize_t got =
                        pread(fd, input.data(), std::min<std::uint64_t>(left, input.size()), static_cast<off_t>(at));
                    if (got <= 0) break;
                    at += static_cast<std::uint64_t>(got);
                    left -= static_cast<std::uint64_t>(got);
                    stream.next_in = input.data();
                    stream.avail_in = static_cast<uInt>(got);
                }
                stream.next_out = output.data();
                stream.avail_out = static_cast<uInt>(output.size());
                status = inflate(&stream, Z_NO_FLUSH);
                // Leaves the loop instead of returning, so that inflateEnd below still frees the
                // state; the status then makes the member fail.
                if (status != Z_OK && status != Z_STREAM_END) break;
                const std::size_t produced = output.size() - stream.avail_out;
                crc = crc32(crc, output.data(), static_cast<uInt>(produced));
                total += produced;
            }
            inflateEnd(&stream);
            if (status != Z_STREAM_END) return false;
        }
        if (crc != member.crc32) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "reader") != 0 && std::strcmp(argv[1], "zlib") != 0)) {
        std::fprintf(stderr, "usage: zip_decode_bench reader|zlib ARCHIVE\n");
        return 2;
    }
    const bool useReader = std::strcmp(argv[1], "reader") == 0;
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<qiv::bench::FileSource> source = qiv::bench::openSource(argv[2]);
    if (!source) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    // Taken before the move, which leaves `source` null. The descriptor stays the FileSource's to
    // close, so it is not closed here.
    const int fd = source->fd();
    qiv::Result<qiv::ZipArchive> archive = qiv::ZipArchive::open(std::move(source));
    if (!archive) {
        std::fprintf(stderr, "%s\n", archive.error().message().c_str());
        return 1;
    }
    std::uint64_t total = 0;
    const bool ok = useReader ? decodeWithReader(*archive, total) : decodeWithZlib(*archive, fd, total);
    // Read before anything is printed, so console output of the result is not part of the time.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "decoding failed\n");
        return 1;
    }
    std::printf("%s %.3f %llu\n", argv[1], seconds, static_cast<unsigned long long>(total));
    return 0;
}
