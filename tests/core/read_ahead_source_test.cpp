/*
 * Compares a buffered source over a sequential file with direct reads of the same bytes, and
 * counts the seeks and reads that reach the file. The first half drives the source by hand, with
 * plain request lists and then with a file that fails at chosen places. The second half puts a ZIP
 * reader on top and checks that members come out intact with the expected seeks. The tests keep a
 * reference to the file after handing over its ownership, so the counters can be read only while
 * the source or archive lives.
 */
#include "core/read_ahead_source.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/zip_reader.hpp"
#include "support/memory_sequential_file.hpp"
#include "support/memory_zip_source.hpp"
#include "support/zip_builder.hpp"

namespace qiv {
namespace {

using test::buildZip;
using test::MemorySequentialFile;
using test::MemoryZipSource;
using test::ZipEntryPlan;
using test::ZipPlan;

// Since 7 and 251 share no factor, any 251 bytes in a row are all different, so data taken from a
// slightly wrong offset cannot match. The values run 3, 10, 17 and repeat after 251 bytes.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
    return bytes;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

struct Request {
    std::uint64_t offset;
    std::size_t length;
};

// What one readAt gave: the bytes, or the error text.
std::string readText(ZipSource& source, Request request) {
    // The filler shows up in the returned text if the source reports more bytes than it wrote.
    std::vector<std::uint8_t> out(request.length, 0xAA);
    Result<std::size_t> got = source.readAt(request.offset, out);
    if (!got) return "error: " + got.error().message();
    EXPECT_LE(*got, out.size());
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(*got));
}

struct PatternCase {
    const char* what;
    std::size_t bufferSize;
    std::vector<Request> requests;
    std::size_t seeks;  // calls made of the file over all requests
    std::size_t reads;
};

TEST(ReadAheadSource, GivesTheBytesOfDirectReadsWithFewCallsOfTheFile) {
    constexpr std::size_t kFileSize = 1000;
    // Adding a length of 5 to this offset wraps round to 2, so an end check made on the plain sum
    // would take the request for one near the file's start.
    const std::uint64_t far = std::numeric_limits<std::uint64_t>::max() - 2;
    // With a buffer of 100, the first row fills 0 to 99, serves three requests and ten bytes of
    // the fourth, then refills from 100: two reads. A request at 150 while the file stands at 100
    // is reached by reading 100 to 199, whereas one at 300 lies too far ahead and costs a seek. At
    // 950 the file has 50 bytes left, and the request of 100 at 960 gets 40 without another read.
    const PatternCase cases[] = {
        {"small reads across the buffer's end", 100, {{0, 30}, {30, 30}, {60, 30}, {90, 30}, {120, 30}}, 0, 2},
        {"a read of the buffer's size goes straight through", 100, {{0, 100}, {100, 250}, {350, 30}}, 0, 3},
        {"the buffer's rest, then straight through", 100, {{0, 10}, {10, 300}, {310, 5}}, 0, 3},
        {"a short step forward is read through", 100, {{0, 10}, {150, 10}, {199, 1}}, 0, 2},
        {"a step forward before a large read", 100, {{0, 10}, {150, 300}}, 0, 3},
        {"a long step forward seeks", 100, {{0, 10}, {300, 10}}, 1, 2},
        {"backwards seeks, inside the buffer does not", 100, {{500, 10}, {0, 10}, {5, 10}, {99, 1}}, 2, 2},
        {"the file ends inside the buffer", 100, {{950, 10}, {960, 100}, {990, 10}, {999, 5}}, 1, 1},
        {"reads at or past the end cost nothing", 100, {{1000, 5}, {5000, 5}, {far, 5}}, 0, 0},
        {"an empty read costs nothing", 100, {{10, 0}}, 0, 0},
        {"a read larger than the file", 100, {{0, 5000}}, 0, 1},
        {"one-byte buffer", 1, {{0, 1}, {1, 1}, {2, 5}, {7, 3}}, 0, 4},
        {"a buffer size of 0 counts as 1", 0, {{0, 1}, {1, 4}}, 0, 2},
        {"the default buffer reads the whole file through", kReadAheadBufferSize, {{500, 10}, {0, 1000}, {3, 4}}, 0, 1},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto owned = std::make_unique<MemorySequentialFile>(pattern(kFileSize));
        MemorySequentialFile& file = *owned;
        std::unique_ptr<ZipSource> source = readAheadSource(std::move(owned), c.bufferSize);
        MemoryZipSource direct(pattern(kFileSize));
        EXPECT_EQ(source->size(), kFileSize);
        for (const Request& request : c.requests) {
            EXPECT_EQ(readText(*source, request), readText(direct, request))
                << "at " << request.offset << ", " << request.length << " bytes";
        }
        // Both counts are exact and cover the file's whole life, including whatever creating the
        // source and asking for its size did.
        EXPECT_EQ(file.seeks(), c.seeks);
        EXPECT_EQ(file.reads(), c.reads);
    }
}

constexpr std::uint64_t kNoSeekFails = std::numeric_limits<std::uint64_t>::max();

// A file whose reads touching [failFrom, failTo) fail, as a damaged sector
// does, after scribbling over the buffer and moving the position part way.
// Seeks to `failSeek` fail too. Each failure happens `failures` times.
class DamagedFile final : public SequentialFile {
public:
    DamagedFile(std::vector<std::uint8_t> bytes, std::uint64_t failFrom, std::uint64_t failTo, std::uint64_t failSeek,
                int failures)
        : inner_(std::move(bytes)),
          failFrom_(failFrom),
          failTo_(failTo),
          failSeek_(failSeek),
          readFailures_(failures),
          seekFailures_(failures) {}

    std::uint64_t size() const override { return inner_.size(); }

    Status seek(std::uint64_t offset) override {
        // The failure comes before the inner seek, so the file's position stays where it was.
        if (offset == failSeek_ && seekFailures_ > 0) {
            --seekFailures_;
            return Error(kSeekMessage);
        }
        return inner_.seek(offset);
    }

    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        const std::uint64_t at = inner_.position();
        // Both ranges are half open. With damage at [400, 401), a read of 100 at 300 ends at 400
        // and succeeds, while one at 301 fails. The length asked for counts, even where it runs
        // past the file's end.
        if (readFailures_ > 0 && at < failTo_ && at + buffer.size() > failFrom_) {
            --readFailures_;
            std::fill(buffer.begin(), buffer.end(), 0xEE);
            (void)inner_.seek(at + buffer.size() / 2);
            return Error(kReadMessage);
        }
        return inner_.read(buffer);
    }

    // The test compares these texts whole, so the source has to pass an error on unchanged.
    static constexpr const char* kReadMessage = "read D:\\drivers.zip: Data error (cyclic redundancy check).";
    static constexpr const char* kSeekMessage = "read D:\\drivers.zip: The device is not ready.";

private:
    MemorySequentialFile inner_;
    std::uint64_t failFrom_;
    std::uint64_t failTo_;
    std::uint64_t failSeek_;
    // Reads and seeks use up separate allowances, so a failed seek does not shorten the run of
    // failing reads.
    int readFailures_;
    int seekFailures_;
};

TEST(ReadAheadSource, PassesErrorsOnForTheBytesAskedForAndRecovers) {
    const std::string readError = std::string("error: ") + DamagedFile::kReadMessage;
    const std::string seekError = std::string("error: ") + DamagedFile::kSeekMessage;
    // Over the few requests of one row this count acts as permanent damage, while a count of 1
    // lets the next attempt succeed.
    constexpr int kLasting = 1000;
    MemoryZipSource direct(pattern(1000));
    // An error is due only when byte 400 is among the bytes asked for. With a buffer of 200,
    // filling from 300 touches it although the request is just 300 to 309, so the source must fall
    // back to reading less. In the row with {310, 100}, 90 bytes are already buffered and the rest
    // fails: the whole request then reports the error instead of a short count.
    const struct {
        const char* what;
        std::size_t bufferSize;
        int failures;                 // of each read that touches byte 400
        std::vector<Request> before;  // reads that succeed first
        Request request;
        bool fails;
    } cases[] = {
        {"damage in a refill", 100, kLasting, {{0, 10}}, {390, 20}, true},
        {"damage where the last read ended", 100, kLasting, {{300, 10}, {310, 20}, {330, 70}}, {400, 20}, true},
        {"damage in a read straight through", 10, kLasting, {{0, 10}}, {390, 20}, true},
        {"damage part way through one read", 100, kLasting, {{300, 10}}, {310, 100}, true},
        {"damage only in bytes read ahead", 200, kLasting, {{300, 10}, {310, 50}}, {360, 40}, false},
        {"damage only in bytes read through", 300, kLasting, {{0, 10}}, {350, 10}, false},
        // The failed read scribbled over the buffer and moved the file's
        // position: neither may show when the read is made again.
        {"a failure that passes", 100, 1, {{300, 10}, {310, 20}, {330, 70}}, {400, 20}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ZipSource> source = readAheadSource(
            std::make_unique<DamagedFile>(pattern(1000), 400, 401, kNoSeekFails, c.failures), c.bufferSize);
        for (const Request& request : c.before) EXPECT_EQ(readText(*source, request), readText(direct, request));
        const std::string expected = c.fails ? readError : readText(direct, c.request);
        EXPECT_EQ(readText(*source, c.request), expected);
        // Repeating the request shows that a failed refill leaves nothing behind that could be
        // served as data; the 0xEE bytes would differ from the pattern.
        EXPECT_EQ(readText(*source, c.request), expected);
        // These end just before byte 400 or start just after it, so they must work even while the
        // damage lasts.
        for (const Request& after : {Request{0, 10}, Request{380, 20}, Request{401, 30}}) {
            EXPECT_EQ(readText(*source, after), readText(direct, after));
        }
    }
    {
        SCOPED_TRACE("a seek fails");
        // The damaged range is empty and beyond the 1000 bytes, so only the seek to 390 can fail.
        // The request needs that seek because 390 is further from the start than one buffer of
        // 100. The read at 0 afterwards must not be misled by the position that was never reached.
        std::unique_ptr<ZipSource> source =
            readAheadSource(std::make_unique<DamagedFile>(pattern(1000), 2000, 2000, 390, kLasting), 100);
        EXPECT_EQ(readText(*source, {390, 20}), seekError);
        EXPECT_EQ(readText(*source, {0, 10}), readText(direct, {0, 10}));
    }
}

// ---------------------------------------------------------------------------
// The reader over the buffered source.

std::string sampleText(std::size_t size, unsigned seed) {
    std::string out;
    std::uint32_t state = seed;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        // The text has 36 characters, so the index never picks the terminating null. The unsigned
        // state wraps at 32 bits, which makes the output the same on every run for a given seed.
        out += "virtio driver storage net [Version] "[(state >> 16) % 36];
        // The low ten bits pass through all 1024 values in turn, so a number is mixed in once
        // every 1024 steps. It can overshoot the size, which the resize below cuts back.
        if ((state & 0x3ff) == 7) out += std::to_string(state);
    }
    out.resize(size);
    return out;
}

// A disc-like mix: small and large, stored and deflated, with and without
// descriptors, ZIP64 fields, long names, and members larger than a buffer.
ZipPlan discLikePlan() {
    ZipPlan plan;
    for (int i = 0; i < 60; ++i) {
        ZipEntryPlan entry;
        entry.name = "drivers/w" + std::to_string(i % 7) + "/amd64/" + std::string(i % 40, 'n') + std::to_string(i) +
                     (i % 5 == 0 ? ".inf" : ".sys");
        // The first test wins where both apply: member 39 gets 600000 bytes, not 40000. The
        // remaining sizes run from 37 to 2183, so only the folder added at the end is empty.
        const std::size_t size = i % 13 == 0 ? 600000 : i % 3 == 0 ? 40000 : static_cast<std::size_t>(i * 37);
        entry.data = sampleText(size, static_cast<unsigned>(i));
        entry.method = i % 4 == 1 ? 0 : 8;
        // Descriptors fall on even members and stored data on odd ones, so no stored member has a
        // descriptor. Of those with one, every second (2, 14, 26 and so on) lacks the signature.
        entry.dataDescriptor = i % 6 == 2;
        entry.descriptorSignature = i % 12 != 2;
        entry.zip64 = i % 9 == 4;
        plan.entries.push_back(entry);
    }
    ZipEntryPlan folder;
    folder.name = "drivers/empty/";
    folder.method = 0;
    plan.entries.push_back(folder);
    return plan;
}

// A read of 0 bytes marks the member's end. On an error the bytes gathered so far are dropped and
// only the error text is returned, which then fails the comparison with the member's data.
std::string readWhole(ZipArchive& archive, std::size_t index, std::size_t bufferSize) {
    Result<ZipMemberStream> stream = archive.openMember(index);
    if (!stream) return "error: " + stream.error().message();
    std::vector<std::uint8_t> buffer(bufferSize);
    std::string out;
    while (true) {
        Result<std::size_t> got = stream->read(buffer);
        if (!got) return "error: " + got.error().message();
        if (*got == 0) return out;
        out.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
    }
}

TEST(ReadAheadSource, AnArchiveReadInMemberOrderSeeksOnceAfterItsDirectory) {
    const ZipPlan plan = discLikePlan();
    const std::string bytes = buildZip(plan);
    for (std::size_t bufferSize : {kReadAheadBufferSize, std::size_t{4096}, std::size_t{512}}) {
        for (std::size_t copyBuffer : {std::size_t{256 * 1024}, std::size_t{4096}}) {
            SCOPED_TRACE(testing::Message() << "buffer " << bufferSize << ", copy buffer " << copyBuffer);
            auto owned = std::make_unique<MemorySequentialFile>(bytesOf(bytes));
            MemorySequentialFile& file = *owned;
            Result<ZipArchive> archive = ZipArchive::open(readAheadSource(std::move(owned), bufferSize));
            ASSERT_TRUE(archive.ok()) << archive.error().message();
            // Opening may seek a different number of times for each buffer size, so the count is
            // taken here and only what follows is judged.
            const std::size_t seeksAtOpen = file.seeks();
            for (std::size_t i = 0; i < plan.entries.size(); ++i) {
                // Comparing inside EXPECT_TRUE keeps a mismatch from printing members of up to
                // 600000 bytes.
                EXPECT_TRUE(readWhole(*archive, i, copyBuffer) == plan.entries[i].data) << "member " << i;
            }
            // The one seek goes back from the directory to the first member. From there the
            // headers, names and descriptors between members are short enough to be read through,
            // even with a buffer of 512.
            EXPECT_EQ(file.seeks(), seeksAtOpen + 1);
        }
    }
}

TEST(ReadAheadSource, MembersAwayFromTheLastReadAreSoughtAndReadRight) {
    // The long names put each member's data beyond what a small buffer
    // holds after its local header; backwards order makes every member a
    // seek away from the one before.
    ZipPlan plan;
    for (int i = 0; i < 4; ++i) {
        ZipEntryPlan entry;
        // A local header has 30 fixed bytes and this name adds 304, so the data starts 334 bytes
        // in: past a buffer of 64, within one of 1000.
        entry.name = std::string(300, static_cast<char>('a' + i)) + ".inf";
        entry.data = sampleText(5000 + 1000 * i, 40 + i);
        entry.method = i % 2 == 0 ? 8 : 0;
        plan.entries.push_back(entry);
    }
    const std::string bytes = buildZip(plan);
    const struct {
        std::size_t bufferSize;
        std::size_t seeksForTheFirst;
    } cases[] = {
        {64, 2},                    // to the header, then past the name to the data
        {1000, 1},                  // to the header; the data is in the buffer
        {kReadAheadBufferSize, 0},  // the whole archive came in with its directory
    };
    for (const auto [bufferSize, seeksForTheFirst] : cases) {
        SCOPED_TRACE(bufferSize);
        auto owned = std::make_unique<MemorySequentialFile>(bytesOf(bytes));
        MemorySequentialFile& file = *owned;
        Result<ZipArchive> archive = ZipArchive::open(readAheadSource(std::move(owned), bufferSize));
        ASSERT_TRUE(archive.ok()) << archive.error().message();
        std::size_t seeks = file.seeks();
        EXPECT_TRUE(readWhole(*archive, 0, 4096) == plan.entries[0].data);
        EXPECT_EQ(file.seeks() - seeks, seeksForTheFirst);
        // The test decrements before the body runs, so the unsigned index goes 3, 2, 1, 0 and
        // stops without wrapping. Member 0 was read just before, so the first step jumps forward
        // over members 1 and 2 and the others go backwards.
        for (std::size_t i = plan.entries.size(); i-- > 0;) {
            seeks = file.seeks();
            EXPECT_TRUE(readWhole(*archive, i, 4096) == plan.entries[i].data) << "member " << i;
            // With the default size the archive is already in the buffer, so no seek is required
            // there. For the small buffers the exact number depends on the size, hence only a
            // lower bound.
            if (bufferSize != kReadAheadBufferSize) {
                EXPECT_GE(file.seeks() - seeks, 1u) << "member " << i;
            }
        }
    }
}

}  // namespace
}  // namespace qiv
