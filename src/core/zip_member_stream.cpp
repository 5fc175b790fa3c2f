// Member streams: the local header is read to find where the data starts,
// then the data comes out as uncompressed bytes. Output goes straight into
// the caller's buffer; compressed input passes through the decoder's fixed
// buffer. Decoders come from the archive and go back to it when a stream
// ends, so that consecutive members share one.
// The declared uncompressed size is a hard limit: nothing beyond it is ever
// delivered, and the stream must end exactly there.
#include "core/zip_reader.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>

#include "core/inflater.hpp"
#include "core/zip_format.hpp"

namespace qiv {
namespace {

// Keeps every chunk handed to zlib within its 32-bit counters.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

Error corruptInput(std::uint64_t offset) {
    return Error("flate: corrupt input before offset " + std::to_string(offset));
}

}  // namespace

class ZipMemberStream::Impl {
public:
    Impl(ZipSource& source, InflaterCache& inflaters, const ZipMember& member, std::uint64_t dataStart)
        : source_(source),
          inflaters_(inflaters),
          deflated_(member.method == 8),
          dataStart_(dataStart),
          next_(dataStart),
          remaining_(member.uncompressedSize),
          expectedCrc_(member.crc32),
          hasDescriptor_(member.hasDataDescriptor()) {
        const std::uint64_t size = source.size();
        const std::uint64_t room = dataStart <= size ? size - dataStart : 0;
        dataEnd_ = dataStart + std::min(member.compressedSize, room);
        descriptorOffset_ = member.compressedSize <= room ? dataStart + member.compressedSize
                                                          : std::numeric_limits<std::uint64_t>::max();
        // An empty member recorded as deflated with no data at all is empty.
        if (deflated_ && member.compressedSize == 0 && member.uncompressedSize == 0) deflated_ = false;
    }

    ~Impl() {
        if (inflater_) inflaters_.giveBack(std::move(inflater_));
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    Status start() {
        if (!deflated_) return Status::success();
        Result<std::unique_ptr<Inflater>> inflater = inflaters_.take();
        if (!inflater) return inflater.error();
        inflater_ = std::move(*inflater);
        return Status::success();
    }

    Result<std::size_t> read(std::span<std::uint8_t> buffer) {
        if (failure_) return *failure_;
        if (done_) return std::size_t{0};
        if (pending_) return fail(*pending_);
        if (buffer.empty()) return std::size_t{0};
        return deflated_ ? readDeflated(buffer) : readStored(buffer);
    }

private:
    Result<std::size_t> fail(Error error) {
        failure_ = std::move(error);
        return *failure_;
    }

    Result<std::size_t> readStored(std::span<std::uint8_t> buffer) {
        if (remaining_ == 0) {
            if (next_ < dataEnd_) return fail(Error(kZipNotValid));  // more data than declared
            return finish();
        }
        const std::uint64_t available = dataEnd_ - next_;
        if (available == 0) return fail(Error(kUnexpectedEof));
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>({buffer.size(), remaining_, available, kMaxChunk}));
        Result<std::size_t> got = source_.readAt(next_, buffer.first(want));
        if (!got) return fail(got.error());
        if (*got == 0) return fail(Error(kUnexpectedEof));
        account(buffer.data(), *got);
        next_ += *got;
        return *got;
    }

    Result<std::size_t> readDeflated(std::span<std::uint8_t> buffer) {
        if (remaining_ == 0) return finishDeflated();
        if (streamEnded_) return fail(Error(kUnexpectedEof));
        const std::size_t limit =
            static_cast<std::size_t>(std::min<std::uint64_t>({buffer.size(), remaining_, kMaxChunk}));
        z_stream& zstream = inflater_->stream();
        zstream.next_out = buffer.data();
        zstream.avail_out = static_cast<uInt>(limit);
        bool exhausted = false;
        while (zstream.avail_out > 0) {
            Result<bool> step = inflateStep();
            if (!step) return fail(step.error());
            if (!*step) {
                exhausted = true;
                break;
            }
            if (streamEnded_ || pending_) break;
        }
        const std::size_t produced = limit - zstream.avail_out;
        account(buffer.data(), produced);
        if (produced > 0) return produced;  // an error found meanwhile comes with the next read
        if (pending_) return fail(*pending_);
        if (exhausted || streamEnded_) return fail(Error(kUnexpectedEof));
        return produced;
    }

    // The declared size has been delivered: the deflate stream must end
    // without producing another byte.
    Result<std::size_t> finishDeflated() {
        std::uint8_t probe = 0;
        z_stream& zstream = inflater_->stream();
        while (!streamEnded_) {
            zstream.next_out = &probe;
            zstream.avail_out = 1;
            Result<bool> step = inflateStep();
            if (!step) return fail(step.error());
            if (zstream.avail_out == 0) return fail(Error(kZipNotValid));
            if (pending_) return fail(*pending_);
            if (!*step) return fail(Error(kUnexpectedEof));
        }
        return finish();
    }

    // One call of inflate, fetching input first when it has run out.
    // False when no progress is possible for want of input.
    Result<bool> inflateStep() {
        z_stream& zstream = inflater_->stream();
        if (zstream.avail_in == 0 && next_ < dataEnd_) {
            const std::span<std::uint8_t> input = inflater_->input();
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), dataEnd_ - next_));
            Result<std::size_t> got = source_.readAt(next_, input.first(want));
            if (!got) return got.error();
            if (*got == 0) {
                dataEnd_ = next_;  // the source ended early
            } else {
                next_ += *got;
                zstream.next_in = input.data();
                zstream.avail_in = static_cast<uInt>(*got);
            }
        }
        const uInt inBefore = zstream.avail_in;
        const uInt outBefore = zstream.avail_out;
        const int status = inflate(&zstream, Z_NO_FLUSH);
        switch (status) {
            case Z_STREAM_END: streamEnded_ = true; return true;
            case Z_OK: return true;
            case Z_BUF_ERROR: return zstream.avail_in != inBefore || zstream.avail_out != outBefore;
            case Z_DATA_ERROR:
            case Z_NEED_DICT:
                // The offset counts the compressed bytes the decoder has taken in.
                pending_ = corruptInput(next_ - dataStart_ - zstream.avail_in);
                return true;
            case Z_MEM_ERROR: return Error("flate: out of memory");
            default: return Error("flate: decoder failure");
        }
    }

    void account(const std::uint8_t* data, std::size_t size) {
        crc_ = static_cast<std::uint32_t>(crc32(crc_, data, static_cast<uInt>(size)));
        remaining_ -= size;
    }

    // Length and checksums, once the declared size has been delivered.
    Result<std::size_t> finish() {
        if (hasDescriptor_) {
            std::array<std::uint8_t, 8> descriptor{};
            Result<std::size_t> got = source_.readAt(descriptorOffset_, descriptor);
            if (!got) return fail(got.error());
            if (*got < 4) return fail(Error(kUnexpectedEof));
            const std::uint32_t first = zipformat::get32(descriptor, 0);
            bool matches = first == expectedCrc_;  // no signature, or a CRC equal to it
            if (first == zipformat::kDescriptorSignature && !matches) {
                if (*got < 8) return fail(Error(kUnexpectedEof));
                matches = zipformat::get32(descriptor, 4) == expectedCrc_;
            }
            if (!matches || crc_ != expectedCrc_) return fail(Error(kZipChecksum));
        } else if (expectedCrc_ != 0 && crc_ != expectedCrc_) {
            // A recorded CRC of 0 means none was recorded.
            return fail(Error(kZipChecksum));
        }
        done_ = true;
        return std::size_t{0};
    }

    ZipSource& source_;
    InflaterCache& inflaters_;
    bool deflated_;
    std::uint64_t dataStart_;
    std::uint64_t next_;     // next compressed byte to fetch
    std::uint64_t dataEnd_;  // end of the compressed data, within the source
    std::uint64_t descriptorOffset_;
    std::uint64_t remaining_;  // uncompressed bytes still to come
    std::uint32_t expectedCrc_;
    bool hasDescriptor_;
    std::uint32_t crc_ = 0;
    bool done_ = false;
    std::optional<Error> failure_;
    std::optional<Error> pending_;
    std::unique_ptr<Inflater> inflater_;  // deflated members only
    bool streamEnded_ = false;
};

// The central directory is the truth; the local header only places the data.
Result<ZipMemberStream> ZipArchive::openMember(std::size_t index) {
    using namespace zipformat;
    if (index >= members_.size()) return Error(kZipNotValid);
    const ZipMember& member = members_[index];
    std::array<std::uint8_t, kLocalHeaderSize> header{};
    Result<std::size_t> got = source_->readAt(member.localHeaderOffset, header);
    if (!got) return got.error();
    if (*got != header.size() || get32(header, 0) != kLocalSignature) return Error(kZipNotValid);
    if (member.method != 0 && member.method != 8) return Error(kZipUnsupportedMethod);
    // The header was read whole, so its offset is at most size - 30: no overflow.
    const std::uint64_t dataStart = member.localHeaderOffset + kLocalHeaderSize + get16(header, 26) + get16(header, 28);
    auto impl = std::make_unique<ZipMemberStream::Impl>(*source_, *inflaters_, member, dataStart);
    Status started = impl->start();
    if (!started) return started.error();
    return ZipMemberStream(std::move(impl));
}

ZipMemberStream::ZipMemberStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipMemberStream::ZipMemberStream(ZipMemberStream&&) noexcept = default;
ZipMemberStream& ZipMemberStream::operator=(ZipMemberStream&&) noexcept = default;
ZipMemberStream::~ZipMemberStream() = default;

Result<std::size_t> ZipMemberStream::read(std::span<std::uint8_t> buffer) { return impl_->read(buffer); }

}  // namespace qiv
