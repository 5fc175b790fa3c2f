// Finds the end record (searching back over a comment of up to 64 KiB),
// follows it to the ZIP64 end record when a field is saturated, and reads
// the central directory. The directory is the truth about every member;
// field values are checked against the source's size before they are used.
#include "core/zip_directory.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "core/zip_format.hpp"

namespace qiv {
namespace {

using namespace zipformat;

constexpr std::size_t kCursorBufferSize = 64 * 1024;

struct EndRecord {
    std::uint64_t offset = 0;  // where the (ZIP64) end record starts
    std::uint64_t entries = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t directoryOffset = 0;
    bool zip64 = false;
};

Error notValid() { return Error(kZipNotValid); }

// Sequential reads of the source up to a limit, through one fixed buffer.
class Cursor {
public:
    Cursor(ZipSource& source, std::uint64_t offset, std::uint64_t limit)
        : source_(source), next_(offset), limit_(limit), buffer_(kCursorBufferSize) {}

    // Fills `out` unless the limit comes first; returns the bytes copied.
    Result<std::size_t> read(std::span<std::uint8_t> out) {
        std::size_t done = 0;
        while (done < out.size()) {
            if (position_ == filled_) {
                if (next_ >= limit_) break;
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), limit_ - next_));
                Result<std::size_t> got = source_.readAt(next_, std::span(buffer_).first(want));
                if (!got) return got.error();
                if (*got == 0) break;
                next_ += *got;
                position_ = 0;
                filled_ = *got;
            }
            const std::size_t chunk = std::min(out.size() - done, filled_ - position_);
            std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(position_), chunk, out.begin() + done);
            position_ += chunk;
            done += chunk;
        }
        return done;
    }

private:
    ZipSource& source_;
    std::uint64_t next_;
    std::uint64_t limit_;
    std::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
};

Result<bool> signatureAt(ZipSource& source, std::uint64_t offset, std::uint32_t signature) {
    std::array<std::uint8_t, 4> bytes{};
    Result<std::size_t> got = source.readAt(offset, bytes);
    if (!got) return got.error();
    return *got == bytes.size() && get32(bytes, 0) == signature;
}

// The ZIP64 end record named by the locator just before the end record.
// Without a locator the 32-bit values stand.
Result<EndRecord> readEnd64(ZipSource& source, EndRecord end) {
    if (end.offset < kLocator64Size) return end;
    std::array<std::uint8_t, kLocator64Size> locator{};
    Result<std::size_t> got = source.readAt(end.offset - kLocator64Size, locator);
    if (!got) return got.error();
    if (*got != locator.size() || get32(locator, 0) != kLocator64Signature) return end;
    if (get32(locator, 4) != 0 || get32(locator, 16) != 1) return end;  // multi-disk: not ours
    const std::uint64_t locatorOffset = end.offset - kLocator64Size;
    if (locatorOffset < kEnd64RecordSize) return notValid();
    // Where the locator says, or else right before the locator: a stub put
    // in front of the archive leaves the recorded offset short.
    const std::uint64_t recorded = get64(locator, 8);
    std::array<std::uint8_t, kEnd64RecordSize> record{};
    for (std::uint64_t recordOffset : {recorded, locatorOffset - kEnd64RecordSize}) {
        if (recordOffset > locatorOffset - kEnd64RecordSize) continue;
        got = source.readAt(recordOffset, record);
        if (!got) return got.error();
        if (*got != record.size() || get32(record, 0) != kEnd64Signature) continue;
        return EndRecord{recordOffset, get64(record, 32), get64(record, 40), get64(record, 48), true};
    }
    return notValid();
}

Result<EndRecord> findEndRecord(ZipSource& source) {
    const std::uint64_t size = source.size();
    if (size < kEndRecordSize) return notValid();
    const std::size_t tailSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndRecordSize + kMaxCommentSize));
    const std::uint64_t tailStart = size - tailSize;
    std::vector<std::uint8_t> tail(tailSize);
    Result<std::size_t> got = source.readAt(tailStart, tail);
    if (!got) return got.error();
    if (*got != tailSize) return notValid();
    // The last signature whose comment fits in the file wins; bytes after
    // the comment are tolerated.
    for (std::size_t at = tailSize - kEndRecordSize + 1; at-- > 0;) {
        if (tail[at] != 0x50 || get32(tail, at) != kEndSignature) continue;
        const std::size_t commentSize = get16(tail, at + 20);
        if (commentSize > tailSize - at - kEndRecordSize) continue;
        EndRecord end{tailStart + at, get16(tail, at + 10), get32(tail, at + 12), get32(tail, at + 16), false};
        if (end.entries == 0xffff || end.directorySize == 0xffffffff || end.directoryOffset == 0xffffffff) {
            return readEnd64(source, end);
        }
        return end;
    }
    return notValid();
}

// Where the first central header is. Archives with bytes in front whose
// offsets were not adjusted (self-extractors) are placed by the directory
// size: the directory ends where the end record starts.
Result<std::uint64_t> baseOffset(ZipSource& source, const EndRecord& end) {
    if (end.directoryOffset <= end.offset) {
        Result<bool> found = signatureAt(source, end.directoryOffset, kCentralSignature);
        if (!found) return found.error();
        if (*found) return std::uint64_t{0};
    }
    if (end.directorySize <= end.offset) {
        const std::uint64_t start = end.offset - end.directorySize;
        if (start > end.directoryOffset) {
            Result<bool> found = signatureAt(source, start, kCentralSignature);
            if (!found) return found.error();
            if (*found) return start - end.directoryOffset;
        }
    }
    if (end.directoryOffset > end.offset) return notValid();
    return std::uint64_t{0};  // an empty directory, or a damaged one that the count check finds
}

// Values saturated in the fixed header come from the ZIP64 extra field,
// in its fixed order. An uncompressed size of 0xffffffff without one is
// taken literally; the other two must be found.
bool applyZip64Extra(std::span<const std::uint8_t> extra, ZipMember& member) {
    bool needUncompressed = member.uncompressedSize == 0xffffffff;
    bool needCompressed = member.compressedSize == 0xffffffff;
    bool needOffset = member.localHeaderOffset == 0xffffffff;
    std::size_t at = 0;
    while (extra.size() - at >= 4) {
        const std::uint16_t tag = get16(extra, at);
        const std::size_t fieldSize = get16(extra, at + 2);
        at += 4;
        if (fieldSize > extra.size() - at) break;
        if (tag == kZip64ExtraTag) {
            const std::span<const std::uint8_t> field = extra.subspan(at, fieldSize);
            std::size_t position = 0;
            auto take = [&](bool& need, std::uint64_t& value) {
                if (!need) return true;
                need = false;
                if (field.size() - position < 8) return false;
                value = get64(field, position);
                position += 8;
                return true;
            };
            if (!take(needUncompressed, member.uncompressedSize) || !take(needCompressed, member.compressedSize) ||
                !take(needOffset, member.localHeaderOffset)) {
                return false;
            }
        }
        at += fieldSize;
    }
    return !needCompressed && !needOffset;
}

// One central header after its signature, into `member` (whose name keeps
// its storage from one header to the next); kZipNotValid when it is cut
// short or its ZIP64 field is missing.
Status readCentralHeader(Cursor& cursor, std::vector<std::uint8_t>& variable, ZipMember& member) {
    std::array<std::uint8_t, kCentralHeaderSize> header{};
    Result<std::size_t> got = cursor.read(std::span(header).subspan(4));
    if (!got) return got.error();
    if (*got != header.size() - 4) return notValid();
    member.hostSystem = static_cast<std::uint8_t>(get16(header, 4) >> 8);
    member.flags = get16(header, 8);
    member.method = get16(header, 10);
    member.crc32 = get32(header, 16);
    member.compressedSize = get32(header, 20);
    member.uncompressedSize = get32(header, 24);
    const std::size_t nameSize = get16(header, 28);
    const std::size_t extraSize = get16(header, 30);
    const std::size_t commentSize = get16(header, 32);
    member.externalAttributes = get32(header, 38);
    member.localHeaderOffset = get32(header, 42);
    variable.resize(nameSize + extraSize + commentSize);
    got = cursor.read(variable);
    if (!got) return got.error();
    if (*got != variable.size()) return notValid();
    member.name.assign(variable.begin(), variable.begin() + static_cast<std::ptrdiff_t>(nameSize));
    if (!applyZip64Extra(std::span(variable).subspan(nameSize, extraSize), member)) return notValid();
    return Status::success();
}

// The end record and the offset that a prefix before the archive adds.
struct DirectoryPlace {
    EndRecord end;
    std::uint64_t base = 0;
};

Result<DirectoryPlace> findDirectory(ZipSource& source) {
    Result<EndRecord> end = findEndRecord(source);
    if (!end) return end.error();
    Result<std::uint64_t> base = baseOffset(source, *end);
    if (!base) return base.error();
    return DirectoryPlace{*end, *base};
}

Status scanFrom(ZipSource& source, const DirectoryPlace& place, const std::function<void(const ZipMember&)>& visit) {
    // Headers are read until the first other signature: the 16-bit count
    // of the plain end record wraps in archives of 65536 members or more.
    // None may reach into the end records.
    Cursor cursor(source, place.base + place.end.directoryOffset, place.end.offset);
    std::vector<std::uint8_t> variable;
    ZipMember member;
    std::uint64_t found = 0;
    while (true) {
        std::array<std::uint8_t, 4> signature{};
        Result<std::size_t> got = cursor.read(signature);
        if (!got) return got.error();
        if (*got != signature.size() || get32(signature, 0) != kCentralSignature) break;
        Status read = readCentralHeader(cursor, variable, member);
        if (!read) return read.error();
        const std::uint64_t local = member.localHeaderOffset;
        member.localHeaderOffset = local > std::numeric_limits<std::uint64_t>::max() - place.base
                                       ? std::numeric_limits<std::uint64_t>::max()
                                       : local + place.base;
        visit(member);
        ++found;
    }
    const bool countMatches = place.end.zip64 ? found == place.end.entries
                                              : (found & 0xffff) == (place.end.entries & 0xffff);
    if (!countMatches) return notValid();
    return Status::success();
}

}  // namespace

Status scanZipDirectory(ZipSource& source, const std::function<void(const ZipMember&)>& visit) {
    Result<DirectoryPlace> place = findDirectory(source);
    if (!place) return place.error();
    return scanFrom(source, *place, visit);
}

Result<std::vector<ZipMember>> readZipDirectory(ZipSource& source) {
    Result<DirectoryPlace> place = findDirectory(source);
    if (!place) return place.error();
    std::vector<ZipMember> members;
    // Every header takes at least 46 bytes: a count that could not fit is a lie.
    if (place->end.entries <= source.size() / kCentralHeaderSize) {
        members.reserve(static_cast<std::size_t>(place->end.entries));
    }
    Status scanned = scanFrom(source, *place, [&members](const ZipMember& member) { members.push_back(member); });
    if (!scanned) return scanned.error();
    return members;
}

}  // namespace qiv
