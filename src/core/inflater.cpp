/*
 * Lends out zlib decoders for raw deflate data: take() passes on the spare after rewinding it, or
 * makes a new one, and giveBack() stores a decoder just as its last stream left it.
 */
#include "core/inflater.hpp"

namespace qiv {

Inflater::Inflater() : input_(std::make_unique_for_overwrite<std::uint8_t[]>(kInputBufferSize)) {}

Inflater::~Inflater() { inflateEnd(&stream_); }

Result<std::unique_ptr<Inflater>> Inflater::create() {
    std::unique_ptr<Inflater> inflater(new Inflater());
    if (inflateInit2(&inflater->stream_, -MAX_WBITS) != Z_OK) {
        // inflateEnd on a state that never started is harmless: it only
        // reports an error.
        return Error("flate: cannot start the decoder");
    }
    return inflater;
}

bool Inflater::reset() {
    if (inflateReset2(&stream_, -MAX_WBITS) != Z_OK) return false;
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    stream_.next_out = nullptr;
    stream_.avail_out = 0;
    return true;
}

Result<std::unique_ptr<Inflater>> InflaterCache::take() {
    std::unique_ptr<Inflater> spare = std::move(spare_);
    // The move has already emptied the cache; a spare that cannot be rewound is destroyed on
    // return and a new decoder takes its place.
    if (spare && spare->reset()) return spare;
    return Inflater::create();
}

void InflaterCache::giveBack(std::unique_ptr<Inflater> inflater) { spare_ = std::move(inflater); }

}  // namespace qiv
