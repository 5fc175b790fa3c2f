// One buffer over the file: it holds the bytes of the last fill, and the
// file's position is known after every successful call, so that a read
// where the last one ended costs no seek.
#include "core/read_ahead_source.hpp"

#include <algorithm>

namespace qiv {
namespace {

class ReadAheadSource final : public ZipSource {
public:
    ReadAheadSource(std::unique_ptr<SequentialFile> file, std::size_t bufferSize)
        : file_(std::move(file)),
          size_(file_->size()),
          bufferSize_(std::max<std::size_t>(bufferSize, 1)),
          buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize_)) {}

    std::uint64_t size() const override { return size_; }

    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset >= size_) return std::size_t{0};
        out = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset)));
        std::size_t done = 0;
        while (done < out.size()) {
            const std::uint64_t at = offset + done;
            if (at >= bufferStart_ && at - bufferStart_ < bufferFilled_) {
                const std::size_t from = static_cast<std::size_t>(at - bufferStart_);
                const std::size_t chunk = std::min(out.size() - done, bufferFilled_ - from);
                std::copy_n(buffer_.get() + from, chunk, out.begin() + static_cast<std::ptrdiff_t>(done));
                done += chunk;
                continue;
            }
            // A short step forward, such as over a member's name in its
            // local header, is cheaper to read through than to seek over.
            const bool stepForward = positionKnown_ && at > position_ && at - position_ < bufferSize_;
            const std::span<std::uint8_t> rest = out.subspan(done);
            if (rest.size() >= bufferSize_ && !stepForward) {
                Result<std::size_t> got = readFile(at, rest);
                if (!got) return got.error();
                done += *got;
                break;  // the file had no more
            }
            const std::uint64_t fillFrom = stepForward ? position_ : at;
            bufferFilled_ = 0;  // a failed fill leaves nothing valid behind
            bufferStart_ = fillFrom;
            Result<std::size_t> got = readFile(fillFrom, std::span(buffer_.get(), bufferSize_));
            if (!got) {
                // The fill took in bytes nobody asked for, a damaged part
                // of the disc perhaps: only the bytes asked for may fail.
                got = readFile(at, rest);
                if (!got) return got.error();
                done += *got;
                break;
            }
            bufferFilled_ = *got;
            if (at - fillFrom >= bufferFilled_) break;  // the file ended first
        }
        return done;
    }

private:
    // One read of the file at `at`, seeking first unless the file stands there.
    Result<std::size_t> readFile(std::uint64_t at, std::span<std::uint8_t> into) {
        if (!positionKnown_ || position_ != at) {
            positionKnown_ = false;
            Status sought = file_->seek(at);
            if (!sought) return sought.error();
        }
        positionKnown_ = false;
        Result<std::size_t> got = file_->read(into);
        if (!got) return got.error();
        position_ = at + *got;
        positionKnown_ = true;
        return *got;
    }

    std::unique_ptr<SequentialFile> file_;
    std::uint64_t size_;
    std::size_t bufferSize_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint64_t bufferStart_ = 0;
    std::size_t bufferFilled_ = 0;
    std::uint64_t position_ = 0;  // where the file stands: a new file at 0
    bool positionKnown_ = true;
};

}  // namespace

std::unique_ptr<ZipSource> readAheadSource(std::unique_ptr<SequentialFile> file, std::size_t bufferSize) {
    return std::make_unique<ReadAheadSource>(std::move(file), bufferSize);
}

}  // namespace qiv
