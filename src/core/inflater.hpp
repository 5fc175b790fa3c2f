// A raw-deflate decoder with its input buffer, kept by the archive between
// members: setting up zlib's state and a 64 KiB buffer once per archive,
// not once per member, is what keeps many small members cheap.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/result.hpp"

namespace qiv {

class Inflater {
public:
    static constexpr std::size_t kInputBufferSize = 64 * 1024;

    // A decoder ready for the start of a raw deflate stream.
    static Result<std::unique_ptr<Inflater>> create();

    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Back to the start of a stream, whatever state the last one left.
    bool reset();

    z_stream& stream() { return stream_; }
    std::span<std::uint8_t> input() { return {input_.get(), kInputBufferSize}; }

private:
    Inflater();
    z_stream stream_{};
    std::unique_ptr<std::uint8_t[]> input_;  // filled before it is read, never cleared
};

// Holds one decoder that no stream is using. Streams open at the same time
// each get their own; the one given back last is kept.
class InflaterCache {
public:
    Result<std::unique_ptr<Inflater>> take();
    void giveBack(std::unique_ptr<Inflater> inflater);

private:
    std::unique_ptr<Inflater> spare_;
};

}  // namespace qiv
