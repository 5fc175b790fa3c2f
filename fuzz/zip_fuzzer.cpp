// Arbitrary bytes opened as an archive: every member is opened and read to
// its end. Besides memory errors, a broken promise of the reader is a crash:
// more bytes than declared, a successful end short of the declared size, or
// an error text outside the reader's set. The same archive is read at once
// through the read-ahead buffer, with a small buffer size that the input
// chooses, and must give the same bytes and the same errors at every step.
// One input in four also damages a byte of the file that the input picks,
// from the start or once the directory has been read: a read that asks
// for it fails, in both, and no other read may. (Damage that comes late
// may miss the read-ahead source, which serves what it read before.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/read_ahead_source.hpp"
#include "core/zip_reader.hpp"
#include "support/memory_sequential_file.hpp"
#include "support/memory_zip_source.hpp"

namespace {

// Enough to walk deflate bombs a little without making every input slow.
constexpr std::uint64_t kOutputBudget = 64u << 20;

const char* const kDamaged = "read D:\\drivers.zip: Data error (cyclic redundancy check).";

// Random access that fails for reads asking for the damaged byte, if it
// lies in the file; the damage may come and go.
class DamagedSource final : public qiv::ZipSource {
public:
    DamagedSource(std::vector<std::uint8_t> bytes, const std::uint64_t& damaged)
        : inner_(std::move(bytes)), damaged_(damaged) {}
    std::uint64_t size() const override { return inner_.size(); }
    qiv::Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        if (damaged_ < size() && offset <= damaged_ && damaged_ - offset < buffer.size()) return qiv::Error(kDamaged);
        return inner_.readAt(offset, buffer);
    }

private:
    qiv::test::MemoryZipSource inner_;
    const std::uint64_t& damaged_;
};

// The same damage in a file read at its position.
class DamagedFile final : public qiv::SequentialFile {
public:
    DamagedFile(std::vector<std::uint8_t> bytes, const std::uint64_t& damaged)
        : inner_(std::move(bytes)), damaged_(damaged) {}
    std::uint64_t size() const override { return inner_.size(); }
    qiv::Status seek(std::uint64_t offset) override { return inner_.seek(offset); }
    qiv::Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        const std::uint64_t at = inner_.position();
        if (damaged_ < size() && at <= damaged_ && damaged_ - at < buffer.size()) return qiv::Error(kDamaged);
        return inner_.read(buffer);
    }

private:
    qiv::test::MemorySequentialFile inner_;
    const std::uint64_t& damaged_;
};

bool isReaderError(const std::string& message) {
    static const std::string flate = "flate: corrupt input before offset ";
    return message == qiv::kZipNotValid || message == qiv::kZipUnsupportedMethod || message == qiv::kZipChecksum ||
           message == qiv::kUnexpectedEof || message == kDamaged ||
           (message.rfind(flate, 0) == 0 && message.size() > flate.size() &&
            message.find_first_not_of("0123456789", flate.size()) == std::string::npos);
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

enum class Damage { None, FromTheStart, Late };

// Whether the two go on alike. A failure of the read-ahead source where the
// direct read succeeds is always a fault. Where the direct read meets late
// damage, the read-ahead source may get further, from bytes it read
// before, and fail later or not at all: that ends the comparison of the
// read or stream.
template <typename T>
bool agree(const qiv::Result<T>& direct, const qiv::Result<T>& buffered, Damage damage) {
    if (direct.ok()) {
        check(buffered.ok());
        return true;
    }
    const bool sameFailure = !buffered.ok() && direct.error().message() == buffered.error().message();
    if (sameFailure) return true;
    check(damage == Damage::Late && direct.error().message() == kDamaged);
    return false;
}

bool sameMember(const qiv::ZipMember& a, const qiv::ZipMember& b) {
    return a.name == b.name && a.hostSystem == b.hostSystem && a.externalAttributes == b.externalAttributes &&
           a.flags == b.flags && a.method == b.method && a.crc32 == b.crc32 && a.compressedSize == b.compressedSize &&
           a.uncompressedSize == b.uncompressedSize && a.localHeaderOffset == b.localHeaderOffset;
}

// Reads at offsets the input picks, in any order, straight from both sources.
void compareRandomReads(qiv::ZipSource& direct, qiv::ZipSource& buffered, Damage damage, const std::uint8_t* data,
                        std::size_t size) {
    const std::size_t probes = std::min<std::size_t>(size / 8, 4);
    std::vector<std::uint8_t> a;
    std::vector<std::uint8_t> b;
    for (std::size_t i = 0; i < probes; ++i) {
        std::uint32_t offset = 0;
        std::uint16_t length = 0;
        std::memcpy(&offset, data + 8 * i, 4);
        std::memcpy(&length, data + 8 * i + 4, 2);
        const std::uint64_t at = size == 0 ? 0 : offset % (size + 16);
        a.assign(length % 4096, 0);
        b.assign(length % 4096, 1);
        qiv::Result<std::size_t> gotA = direct.readAt(at, a);
        qiv::Result<std::size_t> gotB = buffered.readAt(at, b);
        if (!agree(gotA, gotB, damage) || !gotA) continue;
        check(*gotA == *gotB && std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(*gotA), b.begin()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::size_t readAheadSize = size == 0 ? 1 : 1 + data[size / 2] * 5;
    constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t damagedByte = kNone;
    Damage damage = Damage::None;
    if (size >= 4 && data[size / 3] % 4 == 0) {
        std::uint32_t at = 0;
        std::memcpy(&at, data + size - 4, 4);
        damagedByte = at % size;
        damage = data[size / 3] % 8 == 0 ? Damage::FromTheStart : Damage::Late;
    }
    std::uint64_t damaged = damage == Damage::FromTheStart ? damagedByte : kNone;
    qiv::Result<qiv::ZipArchive> archive = qiv::ZipArchive::open(std::make_unique<DamagedSource>(bytes, damaged));
    qiv::Result<qiv::ZipArchive> buffered =
        qiv::ZipArchive::open(qiv::readAheadSource(std::make_unique<DamagedFile>(bytes, damaged), readAheadSize));
    agree(archive, buffered, Damage::FromTheStart);
    if (!archive) {
        check(isReaderError(archive.error().message()));
        return 0;
    }
    check(archive->members().size() == buffered->members().size());
    damaged = damagedByte;
    // Small and odd buffer sizes reach the edges of the stream's logic.
    const std::size_t bufferSize = size == 0 ? 1 : 1 + (data[size - 1] % 2 == 0 ? data[0] : 65535);
    std::vector<std::uint8_t> buffer(bufferSize);
    std::vector<std::uint8_t> bufferedBuffer(bufferSize);
    std::uint64_t budget = kOutputBudget;
    for (std::size_t index = 0; index < archive->members().size() && budget > 0; ++index) {
        const qiv::ZipMember& member = archive->members()[index];
        check(sameMember(member, buffered->members()[index]));
        qiv::Result<qiv::ZipMemberStream> stream = archive->openMember(index);
        qiv::Result<qiv::ZipMemberStream> bufferedStream = buffered->openMember(index);
        if (!agree(stream, bufferedStream, damage)) continue;
        if (!stream) {
            check(isReaderError(stream.error().message()));
            continue;
        }
        std::uint64_t delivered = 0;
        while (budget > 0) {
            qiv::Result<std::size_t> got = stream->read(buffer);
            qiv::Result<std::size_t> bufferedGot = bufferedStream->read(bufferedBuffer);
            if (!agree(got, bufferedGot, damage)) break;
            if (!got) {
                check(isReaderError(got.error().message()));
                break;
            }
            check(*got <= buffer.size());
            const auto end = buffer.begin() + static_cast<std::ptrdiff_t>(*got);
            check(*got == *bufferedGot && std::equal(buffer.begin(), end, bufferedBuffer.begin()));
            if (*got == 0) {
                check(delivered == member.uncompressedSize);
                break;
            }
            delivered += *got;
            check(delivered <= member.uncompressedSize);
            budget -= std::min<std::uint64_t>(budget, *got);
        }
    }
    DamagedSource direct(bytes, damaged);
    std::unique_ptr<qiv::ZipSource> source =
        qiv::readAheadSource(std::make_unique<DamagedFile>(bytes, damaged), readAheadSize);
    // Fresh sources: whatever damage there is was there from their start.
    compareRandomReads(direct, *source, Damage::FromTheStart, data, size);
    return 0;
}
