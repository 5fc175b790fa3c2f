/*
 * Builds ZIP archives in memory from plans, damages some of them on purpose, and checks what
 * ZipArchive and its member streams make of them, down to the exact error text. A test turns a
 * plan into bytes with buildZip, opens them through openBytes or openFailing, then pulls members
 * through readMember, which folds data and error into one Read for comparison with the plan. The
 * case tables hold input and expected outcome side by side, so a new case usually needs a table
 * entry and no new test. An open result has to be tested for success before its members are
 * touched, and a stream result before it is read. The last tests do the same with fixture files
 * from disk.
 */
#include "core/zip_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/read_ahead_source.hpp"
#include "support/memory_sequential_file.hpp"
#include "support/memory_zip_source.hpp"
#include "support/zip_builder.hpp"

namespace qiv {
namespace {

using test::buildSimpleZip;
using test::buildZip;
using test::deflateRaw;
using test::entryPlan;
using test::MemorySequentialFile;
using test::MemoryZipSource;
using test::planOf;
using test::ZipEntryPlan;
using test::ZipPlan;

// Copies by iterator range, so zero bytes inside the text survive; a conversion through c_str()
// would stop at the first one.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Both failing doubles return exactly this text, so a test can compare it in full and notice a
// reader that rewords or wraps the error of its source.
const char* const kDeviceNotReady = "read C:\\disc\\drivers.zip: The device is not ready.";

// Reads that touch [failFrom, failTo) fail, as a source and as a file.
class FailingSource final : public ZipSource {
public:
    FailingSource(std::string bytes, std::uint64_t failFrom, std::uint64_t failTo)
        : inner_(bytesOf(bytes)), failFrom_(failFrom), failTo_(failTo) {}
    std::uint64_t size() const override { return inner_.size(); }
    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        // Two half-open ranges overlap when each starts before the other ends. With a failing
        // range of [40, 41), 30 bytes at offset 0 end at 30 and pass, while 100 bytes at offset 31
        // fail. The requested length counts, not what the data could still deliver.
        if (offset + buffer.size() > failFrom_ && offset < failTo_) {
            return Error(kDeviceNotReady);
        }
        return inner_.readAt(offset, buffer);
    }

private:
    MemoryZipSource inner_;
    std::uint64_t failFrom_;
    std::uint64_t failTo_;
};

class FailingFile final : public SequentialFile {
public:
    FailingFile(std::string bytes, std::uint64_t failFrom, std::uint64_t failTo)
        : inner_(bytesOf(bytes)), failFrom_(failFrom), failTo_(failTo) {}
    std::uint64_t size() const override { return inner_.size(); }
    // Seeking into the failing range is not refused here; the injected error comes with the read
    // that follows.
    Status seek(std::uint64_t offset) override { return inner_.seek(offset); }
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        // The position has to be taken before the inner read, since it marks where this read
        // starts. A refused read leaves it alone, so a retry from the same place fails again.
        const std::uint64_t at = inner_.position();
        if (at + buffer.size() > failFrom_ && at < failTo_) return Error(kDeviceNotReady);
        return inner_.read(buffer);
    }

private:
    MemorySequentialFile inner_;
    std::uint64_t failFrom_;
    std::uint64_t failTo_;
};

// Every test runs over each way the program reaches an archive's bytes:
// straight from memory (parameter 0), and through the read-ahead buffer of
// the given size, small enough for headers and data to cross its end, and
// at its usual size.
class ZipReader : public ::testing::TestWithParam<std::size_t> {
protected:
    // The bytes are copied into the source and the archive takes ownership of that source, so
    // callers may pass a temporary string.
    Result<ZipArchive> openBytes(const std::string& bytes) {
        if (GetParam() == 0) return ZipArchive::open(std::make_unique<MemoryZipSource>(bytesOf(bytes)));
        return ZipArchive::open(readAheadSource(std::make_unique<MemorySequentialFile>(bytesOf(bytes)), GetParam()));
    }

    // Offsets count from the start of the archive bytes. With read-ahead the error strikes when a
    // buffer fill touches the range, which can be earlier than the caller needs those bytes, so
    // tests bound the data delivered before the failure instead of fixing it.
    Result<ZipArchive> openFailing(const std::string& bytes, std::uint64_t failFrom, std::uint64_t failTo) {
        if (GetParam() == 0) return ZipArchive::open(std::make_unique<FailingSource>(bytes, failFrom, failTo));
        return ZipArchive::open(readAheadSource(std::make_unique<FailingFile>(bytes, failFrom, failTo), GetParam()));
    }
};

INSTANTIATE_TEST_SUITE_P(Sources, ZipReader, ::testing::Values(std::size_t{0}, std::size_t{100}, kReadAheadBufferSize),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // GoogleTest wants these suffixes unique and made of letters, digits
                             // or underscores; parameter 100 gives "ReadAhead100".
                             return info.param == 0 ? std::string("Memory") : "ReadAhead" + std::to_string(info.param);
                         });

// What reading a member gave: its bytes, and the error text if it failed.
struct Read {
    // Keeps what arrived before a failure, so it can be non-empty together with an error.
    std::string data;
    // Empty means that the member opened and read to its end.
    std::string error;
};

// Reads until a call delivers 0 bytes or an error, then reads once more to check that this outcome
// repeats. The buffer size must not be 0, because a read into an empty buffer would look like the
// end of the member.
Read readMember(ZipArchive& archive, std::size_t index, std::size_t bufferSize = 4096) {
    Read result;
    // An error on opening and one on reading land in the same field, so the tests do not depend on
    // which of the two calls notices the damage.
    Result<ZipMemberStream> stream = archive.openMember(index);
    if (!stream) {
        result.error = stream.error().message();
        return result;
    }
    std::vector<std::uint8_t> buffer(bufferSize);
    while (true) {
        Result<std::size_t> got = stream->read(buffer);
        if (!got) {
            result.error = got.error().message();
            // A failed stream stays failed.
            Result<std::size_t> again = stream->read(buffer);
            EXPECT_FALSE(again.ok());
            // A failed EXPECT does not leave the function, so this test keeps error() from being
            // asked of a result that holds a value.
            if (!again.ok()) {
                EXPECT_EQ(again.error().message(), result.error);
            }
            return result;
        }
        if (*got == 0) break;
        EXPECT_LE(*got, buffer.size());
        result.data.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
    }
    // The end is sticky too.
    Result<std::size_t> after = stream->read(buffer);
    // The order of the two conditions matters: the value may be looked at only once the result is
    // known to hold one.
    EXPECT_TRUE(after.ok() && *after == 0);
    return result;
}

// Deterministic text that compresses, but not to nothing.
std::string sampleText(std::size_t size, unsigned seed = 1) {
    // Repeated words give the compressor matches to find, while their pseudo-random order keeps it
    // from reducing the text to almost nothing.
    static const char* const words[] = {"driver", "virtio", "storage", "net",    "balloon", "[Version]", "Signature",
                                        "=",      "\r\n",   "Class",   "0x1af4", " ",       "%DiskName%"};
    std::string out;
    std::uint32_t state = seed;
    while (out.size() < size) {
        // Unsigned 32-bit arithmetic wraps in a defined way, so one seed gives the same text on
        // every platform. The word is chosen from the upper half of the state because the low bits
        // of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        out += words[(state >> 16) % std::size(words)];
        // The low byte runs through all 256 values before it repeats, so once in 256 rounds a byte
        // taken from bits 8 to 15 goes in. It need not be printable, which keeps the data from
        // being plain ASCII.
        if ((state & 0xff) == 7) out.push_back(static_cast<char>(state >> 8));
    }
    // The last word can overshoot, so the text is trimmed to the exact size. For one seed a
    // shorter text is therefore a prefix of a longer one.
    out.resize(size);
    return out;
}

// Leaves the other settings of the archive at their defaults; callers change them on the returned
// plan before building.
ZipPlan oneEntry(ZipEntryPlan plan) {
    ZipPlan zip;
    zip.entries.push_back(std::move(plan));
    return zip;
}

// ---------------------------------------------------------------------------
// Archives that read back exactly what went in.

struct GoodCase {
    const char* what;
    // Serves twice: buildZip turns it into bytes, and the test then compares the names, sizes and
    // data read back with it.
    ZipPlan zip;
};

// Each case departs from an ordinary archive in one respect or a small group of them, so a failing
// label points at the feature concerned.
std::vector<GoodCase> goodCases() {
    std::vector<GoodCase> cases;
    // The third argument is the ZIP method, 0 for stored and 8 for deflate; calls without it rely
    // on the default of the helper.
    cases.push_back({"stored", oneEntry(entryPlan("a.inf", "[Version]\r\n", 0))});
    cases.push_back({"deflated", oneEntry(entryPlan("a.inf", sampleText(5000)))});
    cases.push_back({"empty stored", oneEntry(entryPlan("empty", "", 0))});
    cases.push_back({"empty deflated", oneEntry(entryPlan("empty", ""))});
    {
        // Even for no content a proper deflate stream holds a block header and an end code, so
        // this differs from the case above: here the decoder would have nothing to start on.
        ZipEntryPlan plan = entryPlan("empty", "");
        plan.rawCompressedData = "";  // recorded as deflated, no data at all
        cases.push_back({"deflated with no data", oneEntry(plan)});
    }
    // 3 << 20 is 3145728 bytes, three times the largest buffer the test uses, so reading takes
    // several calls even there.
    cases.push_back({"large deflated", oneEntry(entryPlan("big.pdb", sampleText(3 << 20, 7)))});
    {
        ZipPlan zip;
        // Gives sizes of 100, 1099, 2098, 3097 and 4096 bytes, deflated for even i and stored for
        // odd, so neighbouring members differ in method as well as length.
        for (int i = 0; i < 5; ++i) {
            zip.entries.push_back(
                entryPlan("drv/" + std::to_string(i) + ".sys", sampleText(100 + 999 * i, i), i % 2 == 0 ? 8 : 0));
        }
        cases.push_back({"several members", zip});
    }
    {
        ZipEntryPlan plan = entryPlan("z.inf", sampleText(70000));
        plan.zip64 = true;
        ZipPlan zip = oneEntry(plan);
        // A plain member beside a ZIP64 one shows that the wide fields are judged member by member
        // and not for the whole archive.
        zip.entries.push_back(entryPlan("plain.txt", "plain", 0));
        zip.zip64EndRecords = true;
        cases.push_back({"zip64 extra fields and end records", zip});
    }
    {
        ZipEntryPlan plan = entryPlan("z.inf", "stored zip64", 0);
        plan.zip64 = true;
        cases.push_back({"zip64 extra fields only", oneEntry(plan)});
    }
    {
        ZipPlan zip = oneEntry(entryPlan("a.inf", "x"));
        zip.zip64EndRecords = true;
        cases.push_back({"zip64 end records only", zip});
    }
    // Eight combinations, because the descriptor's layout depends on them: 12 bytes for a CRC and
    // two 32-bit sizes, 20 with 64-bit sizes, and 4 more with a signature. A reader that mistakes
    // the signature for the CRC would report a checksum error.
    for (bool signature : {true, false}) {
        for (bool zip64 : {false, true}) {
            for (std::uint16_t method : {0, 8}) {
                ZipEntryPlan plan = entryPlan("dd.txt", sampleText(3000, 3), method);
                plan.dataDescriptor = true;
                plan.descriptorSignature = signature;
                plan.zip64 = zip64;
                ZipPlan zip = oneEntry(plan);
                zip.entries.push_back(entryPlan("next.txt", "after the descriptor"));
                cases.push_back({"data descriptor", zip});
            }
        }
    }
    {
        ZipPlan zip = oneEntry(entryPlan("a.inf", "x"));
        zip.comment = "a comment";
        cases.push_back({"comment", zip});
    }
    {
        ZipPlan zip = oneEntry(entryPlan("a.inf", "x"));
        // 65535 is the most the 16-bit length field can hold. The end record then starts 65535 +
        // 22 = 65557 bytes before the end of the file, so the search for it has to reach back that
        // far.
        zip.comment = std::string(0xffff, 'c');
        cases.push_back({"longest comment", zip});
    }
    {
        // A comment that holds an end-record signature with a length that
        // runs past the file: the real record is found behind it.
        ZipPlan zip = oneEntry(entryPlan("a.inf", "x"));
        // Four signature bytes and 16 zeros put the two 0xff bytes at offset 20, where an end
        // record keeps its comment length. The false record thus claims 65535 bytes of comment
        // while only the four of "tail" follow.
        zip.comment = std::string("PK\x05\x06", 4) + std::string(16, '\0') + "\xff\xff" + "tail";
        cases.push_back({"comment holding a signature", zip});
    }
    {
        ZipPlan zip = oneEntry(entryPlan("a.inf", "x"));
        // The end record has no comment and yet stops 13 bytes before the end of the file, so a
        // reader cannot insist that the record and its comment close the file exactly.
        zip.trailer = "trailing junk";
        cases.push_back({"bytes after the end record", zip});
    }
    {
        ZipPlan zip = oneEntry(entryPlan("a.inf", "x"));
        // Here the recorded offsets already include the 3000 bytes. The opposite case, a stub the
        // offsets know nothing of, has its own test below.
        zip.prefix = std::string(3000, 'M');
        cases.push_back({"prefix counted in the offsets", zip});
    }
    {
        ZipEntryPlan plan = entryPlan("crc0.txt", "data", 0);
        // Compare the failing case "CRC 0 with a descriptor is compared": a recorded 0 switches
        // the check off only when there is no descriptor.
        plan.centralCrc = 0;  // no CRC recorded: nothing to compare
        cases.push_back({"central CRC of 0 without descriptor", oneEntry(plan)});
    }
    {
        ZipEntryPlan plan = entryPlan("local.txt", "data");
        plan.localCrc = 0x12345678;  // the local header is not consulted
        cases.push_back({"wrong local CRC", oneEntry(plan)});
    }
    return cases;
}

// Each member is streamed several times from one open archive, so this also shows that reading a
// member to its end leaves it readable again.
TEST_P(ZipReader, ReadsBackEveryMemberWithAnyBufferSize) {
    for (const GoodCase& c : goodCases()) {
        SCOPED_TRACE(c.what);
        Result<ZipArchive> archive = openBytes(buildZip(c.zip));
        ASSERT_TRUE(archive.ok()) << archive.error().message();
        // Has to stop the test on a mismatch, since the loop below indexes both lists with the
        // count from the plan.
        ASSERT_EQ(archive->members().size(), c.zip.entries.size());
        for (std::size_t i = 0; i < c.zip.entries.size(); ++i) {
            const ZipEntryPlan& plan = c.zip.entries[i];
            const ZipMember& member = archive->members()[i];
            EXPECT_EQ(member.name, plan.name);
            EXPECT_EQ(member.uncompressedSize, plan.data.size());
            EXPECT_EQ(member.method, plan.method);
            EXPECT_EQ(member.hasDataDescriptor(), plan.dataDescriptor);
            // Sizes of 1 and 7 make the stream pause and resume at almost every point of its work;
            // 1 MiB lets most members arrive in a single call.
            for (std::size_t bufferSize : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, std::size_t{1 << 20}}) {
                // Byte-wise reading of the 3 MiB member would take over three million calls, so it
                // is read with the two large buffers only.
                if (bufferSize < 1000 && plan.data.size() > 100000) continue;
                SCOPED_TRACE(bufferSize);
                Read read = readMember(*archive, i, bufferSize);
                EXPECT_EQ(read.error, "");
                // Compares inside EXPECT_TRUE so that a mismatch does not print both texts, which
                // can be megabytes long.
                EXPECT_TRUE(read.data == plan.data) << "member " << i << " differs";
            }
        }
    }
}

TEST_P(ZipReader, ReportsDirectoryFieldsAsRecorded) {
    ZipPlan zip;
    // An empty stored member adds no data bytes, which keeps the offset of the next local header
    // easy to work out further down.
    ZipEntryPlan dos = entryPlan("DIR", "", 0);
    dos.hostSystem = 0;
    dos.externalAttributes = 0x10;
    ZipEntryPlan unixFile = entryPlan("bin/tool", "#!", 0);
    unixFile.hostSystem = 3;
    unixFile.externalAttributes = 0x81ed0000;
    // Raw bytes that are not UTF-8 (GBK, a lone continuation byte, 0xff)
    // pass unchanged, whatever the language flag would say.
    ZipEntryPlan raw = entryPlan(std::string("\xc7\xfd\xb6\xaf/\x80\xff.inf"), "x");
    raw.hostSystem = 10;
    // A value with high and low bits set shows that all 32 bits come through unaltered.
    raw.externalAttributes = 0xdeadbeef;
    ZipEntryPlan flagged = raw;
    flagged.name = std::string("\xc0\xaf..\xed\xa0\x80.inf");  // overlong '/', a surrogate
    flagged.extraFlags = 0x0800;                               // claims UTF-8
    zip.entries = {dos, unixFile, raw, flagged};
    Result<ZipArchive> archive = openBytes(buildZip(zip));
    ASSERT_TRUE(archive.ok()) << archive.error().message();
    const std::vector<ZipMember>& members = archive->members();
    ASSERT_EQ(members.size(), 4u);
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i].name, zip.entries[i].name);
        EXPECT_EQ(members[i].flags, zip.entries[i].extraFlags);
        EXPECT_EQ(members[i].hostSystem, zip.entries[i].hostSystem);
        EXPECT_EQ(members[i].externalAttributes, zip.entries[i].externalAttributes);
    }
    EXPECT_EQ(members[0].localHeaderOffset, 0u);
    // The second local header follows the first one directly: 30 fixed bytes, the three letters of
    // "DIR" and no data, so offset 33.
    EXPECT_EQ(members[1].localHeaderOffset, 30u + 3u);
    EXPECT_EQ(members[2].crc32, 0x8cdc1683u);  // CRC-32 of "x"
}

TEST_P(ZipReader, FindsMembersBehindAStubWhoseOffsetsWereNotAdjusted) {
    // A self-extractor stub glued in front after the archive was written:
    // every recorded offset is short by the stub's length.
    ZipPlan zip;
    // One deflated and one stored member, so that a wrong shift is noticed on both ways of reading
    // data.
    zip.entries = {entryPlan("a.inf", sampleText(4000)), entryPlan("b.sys", sampleText(9000, 2), 0)};
    const std::string stub(5000, 'M');
    for (bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64);
        zip.zip64EndRecords = zip64;  // then the locator's offset is short too
        // The stub is joined on after buildZip has written the offsets. Setting zip.prefix instead
        // would count it in them and test something else.
        Result<ZipArchive> archive = openBytes(stub + buildZip(zip));
        ASSERT_TRUE(archive.ok()) << archive.error().message();
        ASSERT_EQ(archive->members().size(), 2u);
        // The first member is recorded at offset 0 and must be reported at 5000, so the reader has
        // to hand out corrected offsets that count from the start of the file.
        EXPECT_EQ(archive->members()[0].localHeaderOffset, stub.size());
        for (std::size_t i = 0; i < 2; ++i) {
            Read read = readMember(*archive, i);
            EXPECT_EQ(read.error, "");
            EXPECT_TRUE(read.data == zip.entries[i].data);
        }
    }
}

TEST_P(ZipReader, ReadsArchivesBeyondTheSixteenBitMemberCount) {
    // The plain end record's count wraps; every header is still read.
    ZipPlan zip;
    // 65539 members leave 65539 - 65536 = 3 in the 16-bit count, which looks like a plausible
    // small archive and not like a saturated field.
    const std::size_t count = 65536 + 3;
    zip.entries.reserve(count);
    // Empty stored members keep an archive with this many headers small and quick to build.
    for (std::size_t i = 0; i < count; ++i) zip.entries.push_back(entryPlan(std::to_string(i), "", 0));
    Result<ZipArchive> archive = openBytes(buildZip(zip));
    ASSERT_TRUE(archive.ok()) << archive.error().message();
    ASSERT_EQ(archive->members().size(), count);
    // The last name, "65538", shows that the list runs to the real end and was not cut at the
    // wrapped count.
    EXPECT_EQ(archive->members().back().name, std::to_string(count - 1));
}

// ---------------------------------------------------------------------------
// Archives that cannot be opened.

struct OpenFailure {
    // There is no field for the expected error because every case in the table must give the same
    // one, kZipNotValid.
    const char* what;
    std::string bytes;
};

// Meant for shortening; a size above the current length would pad the string with zero bytes
// instead.
std::string cut(std::string bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Overwrites in place, so the offsets recorded elsewhere in the archive stay true. The replaced
// range must lie wholly inside the string, otherwise the string grows, or replace throws when the
// start is past the end.
std::string patched(std::string bytes, std::size_t at, const std::string& with) {
    bytes.replace(at, with.size(), with);
    return bytes;
}

std::vector<OpenFailure> openFailures() {
    const std::string plain = buildZip(oneEntry(entryPlan("a.inf", "content")));
    // An end record without a comment is 22 bytes long and closes the file, which gives its
    // position without a search.
    const std::size_t endRecord = plain.size() - 22;
    ZipPlan withComment = oneEntry(entryPlan("a.inf", "content"));
    withComment.comment = "comment";
    const std::string commented = buildZip(withComment);
    ZipPlan big = oneEntry(entryPlan("a.inf", "content"));
    big.zip64EndRecords = true;
    const std::string zip64 = buildZip(big);
    // The 20-byte ZIP64 locator stands directly before the 22-byte end record, and the ZIP64 end
    // record takes the 56 bytes before the locator; the cases below use locator - 56 to hit its
    // signature.
    const std::size_t locator = zip64.size() - 22 - 20;
    ZipPlan miscounted = oneEntry(entryPlan("a.inf", "content"));
    // Claims two members over a directory that holds one header.
    miscounted.declaredEntryCount = 2;
    ZipPlan miscounted64 = big;
    // 65537 wraps to 1, the true count. A comparison of the low 16 bits, enough for the plain end
    // record, would accept it, so the 64-bit count has to be compared in full.
    miscounted64.declaredEntryCount = 65536 + 1;  // agrees in its low 16 bits only
    ZipEntryPlan needs64 = entryPlan("a.inf", "content");
    needs64.declaredCompressedSize = 0xffffffff;  // saturated, but no ZIP64 field
    // The cuts and patches aim at known fields. The text of 21 bytes is one short of an end
    // record. Cutting inside the directory drops its last 10 bytes but keeps the end record, which
    // then states too large a size. The directory offset sits 16 bytes into the end record. The
    // locator keeps the offset of the ZIP64 record at its byte 8, and overwriting the low four
    // bytes there sends it almost 4 GiB away.
    return {
        {"empty file", ""},
        {"shorter than an end record", std::string(21, '\0')},
        {"text", "This is not an archive at all, just some words of text."},
        {"last byte cut off", cut(plain, plain.size() - 1)},
        {"cut inside the central directory", cut(plain, endRecord - 10) + plain.substr(endRecord)},
        {"end record only, pointing at nothing", plain.substr(endRecord)},
        {"comment longer than the file", cut(commented, commented.size() - 1)},
        {"directory offset beyond the end record", patched(plain, endRecord + 16, std::string("\xff\xff\xff\x7f", 4))},
        {"central signature damaged", patched(plain, plain.find(std::string("PK\x01\x02", 4)), "XX")},
        {"member count too high", buildZip(miscounted)},
        {"ZIP64 count wrong in its upper bits", buildZip(miscounted64)},
        {"ZIP64 end record missing", patched(zip64, static_cast<std::size_t>(locator - 56), "XXXX")},
        {"ZIP64 end record missing, locator pointing past itself",
         patched(patched(zip64, static_cast<std::size_t>(locator - 56), "XXXX"), locator + 8,
                 std::string("\xff\xff\xff\xff", 4))},
        {"saturated size without ZIP64 field", buildZip(oneEntry(needs64))},
    };
}

// The damage has to be reported by open itself, before a caller can see a partial member list.
TEST_P(ZipReader, RejectsDamagedDirectories) {
    for (const OpenFailure& c : openFailures()) {
        SCOPED_TRACE(c.what);
        Result<ZipArchive> archive = openBytes(c.bytes);
        ASSERT_FALSE(archive.ok());
        EXPECT_EQ(archive.error().message(), kZipNotValid);
    }
}

TEST_P(ZipReader, AcceptsAValidEmptyArchive) {
    Result<ZipArchive> archive = openBytes(buildZip({}));
    ASSERT_TRUE(archive.ok()) << archive.error().message();
    EXPECT_TRUE(archive->members().empty());
    // An index past the end must come back as an error result; with no members, 0 is already out
    // of range.
    EXPECT_FALSE(archive->openMember(0).ok());
}

// ---------------------------------------------------------------------------
// Members that open but fail, and how.

struct MemberFailure {
    const char* what;
    ZipEntryPlan plan;
    // The complete message, compared for equality, so a change of wording in the reader has to be
    // made here too.
    std::string error;
    std::size_t deliveredAtMost;  // bytes handed out before the failure
};

std::vector<MemberFailure> memberFailures() {
    const std::string text = sampleText(20000, 5);
    const std::string deflated = deflateRaw(text);
    std::vector<MemberFailure> cases;
    // Takes the plan by value, so a case can go on altering its own copy after adding it, or base
    // the next case on it.
    auto add = [&](const char* what, ZipEntryPlan plan, std::string error, std::size_t atMost) {
        cases.push_back({what, std::move(plan), std::move(error), atMost});
    };
    {
        ZipEntryPlan plan = entryPlan("a", text);
        plan.badLocalSignature = true;
        add("bad local header signature", plan, kZipNotValid, 0);
    }
    {
        ZipEntryPlan plan = entryPlan("a", text);
        // The reader starts one byte late, so the four bytes it takes for the signature are
        // shifted and cannot match.
        plan.declaredLocalHeaderOffset = 1;
        add("local header offset off by one", plan, kZipNotValid, 0);
    }
    {
        ZipEntryPlan plan = entryPlan("a", text);
        // Lies just below 0xffffffff, the value that would refer to a ZIP64 field, so it has to be
        // taken as a real offset and found to be past the file.
        plan.declaredLocalHeaderOffset = 0xfffffff0;
        add("local header offset past the end", plan, kZipNotValid, 0);
    }
    // The method number alone decides: no byte may be handed out, whatever the data looks like.
    for (std::uint16_t method : {1, 9, 12, 14, 93, 99}) {
        add("other method", entryPlan("a", text, method), kZipUnsupportedMethod, 0);
    }
    for (std::uint16_t method : {0, 8}) {
        ZipEntryPlan smaller = entryPlan("a", text, method);
        // The stream may hand out the 19999 declared bytes, but the one left over must turn into
        // an error instead of being dropped silently.
        smaller.declaredUncompressedSize = text.size() - 1;
        add("declared size one short", smaller, kZipNotValid, text.size() - 1);
        ZipEntryPlan larger = entryPlan("a", text, method);
        // Here all 20000 bytes are genuine and may be delivered; only the missing 20001st reveals
        // the fault.
        larger.declaredUncompressedSize = text.size() + 1;
        add("declared size one too many", larger, kUnexpectedEof, text.size());
        ZipEntryPlan huge = entryPlan("a", text, method);
        // This is 2^64 - 6, so adding as little as 6 to it wraps around to 0. It needs the 64-bit
        // size field, hence zip64 on the next line but one.
        huge.declaredUncompressedSize = ~std::uint64_t{0} - 5;
        huge.zip64 = true;
        add("declared size near 2^64", huge, kUnexpectedEof, text.size());
        ZipEntryPlan centralCrc = entryPlan("a", text, method);
        // A checksum can be judged only after the last byte, so up to the whole text may have been
        // delivered when the error appears.
        centralCrc.centralCrc = 0x01020304;
        add("central CRC differs from the data", centralCrc, kZipChecksum, text.size());
        for (bool signature : {true, false}) {
            ZipEntryPlan descriptorCrc = entryPlan("a", text, method);
            descriptorCrc.dataDescriptor = true;
            descriptorCrc.descriptorSignature = signature;
            descriptorCrc.descriptorCrc = 0x01020304;
            add("descriptor CRC differs", descriptorCrc, kZipChecksum, text.size());
            ZipEntryPlan bothWrong = descriptorCrc;
            bothWrong.centralCrc = 0x01020304;  // the two agree, the data does not
            add("descriptor and central CRC agree, data differs", bothWrong, kZipChecksum, text.size());
            // Counterpart to the good case with a central CRC of 0: with a descriptor present, 0
            // is a real value that the data has to match.
            ZipEntryPlan zeroCrc = entryPlan("a", text, method);
            zeroCrc.dataDescriptor = true;
            zeroCrc.descriptorSignature = signature;
            zeroCrc.centralCrc = 0;
            zeroCrc.descriptorCrc = 0;
            add("CRC 0 with a descriptor is compared", zeroCrc, kZipChecksum, text.size());
        }
    }
    {
        ZipEntryPlan plan = entryPlan("a", text, 0);
        // Claims almost 2 GiB of stored data while the uncompressed size stays at 20000, so bytes
        // beyond the member's own must not be handed out as content.
        plan.declaredCompressedSize = 0x7fffffff;
        add("stored data running past the file", plan, kZipNotValid, text.size());
    }
    {
        ZipEntryPlan plan = entryPlan("a", text, 0);
        // The declared 10000 bytes may come out; after them the stream has no input left although
        // 20000 were promised.
        plan.declaredCompressedSize = text.size() / 2;
        add("stored data shorter than declared", plan, kUnexpectedEof, text.size() / 2);
    }
    {
        ZipEntryPlan plan = entryPlan("a", text);
        // Half a stream can still decode to a good part of the text, so the limit is the full size
        // and only the error is fixed.
        plan.rawCompressedData = deflated.substr(0, deflated.size() / 2);
        add("deflate stream cut in half", plan, kUnexpectedEof, text.size());
    }
    {
        ZipEntryPlan plan = entryPlan("a", text);
        plan.declaredCompressedSize = deflated.size() / 2;  // the bytes are there, not declared
        add("compressed size too small", plan, kUnexpectedEof, text.size());
    }
    {
        ZipEntryPlan plan = entryPlan("a", text);
        // In 0xff the lowest bit marks the final block and the next two give type 3. The first
        // byte already proves the damage, hence "before offset 1", and the valid stream behind it
        // is never reached.
        plan.rawCompressedData = std::string("\xff", 1) + deflated;  // final block of reserved type 3
        add("reserved block type", plan, "flate: corrupt input before offset 1", 0);
    }
    {
        ZipEntryPlan plan = entryPlan("a", "hello");
        // A final stored block whose length and its complement disagree.
        plan.rawCompressedData = std::string("\x01\x05\x00\x00\x00hello", 10);
        // The block header byte, two bytes of length (5) and two of complement (0 where 0xfffa
        // belongs) make five bytes, so the error names offset 5 and none of "hello" is delivered.
        add("stored block lengths disagree", plan, "flate: corrupt input before offset 5", 0);
    }
    return cases;
}

// The damage lies in the members and not in the structure of the directory, so opening must
// succeed and the error may show only when the member is used.
TEST_P(ZipReader, ReportsEachMemberFailure) {
    for (const MemberFailure& c : memberFailures()) {
        SCOPED_TRACE(c.what);
        ZipPlan zip = oneEntry(c.plan);
        // A sound neighbour behind the bad member lets the test check that the failure stays
        // confined to its own stream.
        zip.entries.push_back(entryPlan("after", "the next member still reads"));
        Result<ZipArchive> archive = openBytes(buildZip(zip));
        ASSERT_TRUE(archive.ok()) << archive.error().message();
        for (std::size_t bufferSize : {std::size_t{3}, std::size_t{4096}, std::size_t{1 << 20}}) {
            SCOPED_TRACE(bufferSize);
            Read read = readMember(*archive, 0, bufferSize);
            EXPECT_EQ(read.error, c.error);
            // How much comes out before the error can vary with the buffer size and the source, so
            // only an upper limit is checked.
            EXPECT_LE(read.data.size(), c.deliveredAtMost);
            // What was delivered must be a true beginning of the content; a failure does not
            // excuse wrong bytes before it.
            EXPECT_EQ(read.data, c.plan.data.substr(0, read.data.size()));
        }
        // Read after three failed attempts on the first member, so leftovers of those would show
        // here.
        Read next = readMember(*archive, 1);
        EXPECT_EQ(next.error, "");
        EXPECT_EQ(next.data, "the next member still reads");
    }
}

// Non-final stored blocks of the given sizes, then a final block of the
// reserved type 3: the damage sits at a known offset.
std::string storedBlocksThenDamage(const std::vector<std::size_t>& sizes, std::string& data) {
    std::string out;
    for (std::size_t size : sizes) {
        // A stored block begins with three bits and then skips to the next byte boundary. Every
        // block here begins on such a boundary, so one zero byte is the whole block start.
        out.push_back('\0');  // not final, stored
        // Low byte first, in 16 bits, so a size must not exceed 65535.
        out.push_back(static_cast<char>(size & 0xff));
        out.push_back(static_cast<char>(size >> 8));
        // The complement follows the length. For a size of 1000, or 0x03e8, the four bytes are e8
        // 03 17 fc; a mismatch would make the decoder fail here and not at the planned damage.
        out.push_back(static_cast<char>(~size & 0xff));
        out.push_back(static_cast<char>((~size >> 8) & 0xff));
        const std::string block = sampleText(size, static_cast<unsigned>(size));
        out += block;
        // Collects the content that must still be delivered; it is appended to, so the caller has
        // to pass an empty string.
        data += block;
    }
    out.push_back('\x07');  // final, type 3
    // Input goes on behind the bad byte, so the decoder cannot take the damage for a stream that
    // merely ends too soon.
    out += std::string(100, '\0');
    return out;
}

TEST_P(ZipReader, ReportsWhereADeflateStreamIsDamaged) {
    // Each good block takes 5 header bytes plus its size, and the byte with the reserved type adds
    // 1. One block of 1000 gives 1006, three of 50000 give 150016. The offset counts from the
    // start of the compressed data, not of the file.
    const struct {
        std::vector<std::size_t> blocks;
        std::uint64_t offset;
    } cases[] = {
        {{}, 1},
        {{1000}, 5 + 1000 + 1},
        {{50000, 50000, 50000}, 3 * (5 + 50000) + 1},  // well past the first input buffer
        {{65535, 65535}, 2 * (5 + 65535) + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        std::string data;
        ZipEntryPlan plan = entryPlan("a", "");
        plan.rawCompressedData = storedBlocksThenDamage(c.blocks, data);
        // Declares four bytes more than the good blocks hold, so the declared size is not yet
        // reached when the decoder arrives at the damaged block.
        plan.data = data + "more";
        Result<ZipArchive> archive = openBytes(buildZip(oneEntry(plan)));
        ASSERT_TRUE(archive.ok());
        Read read = readMember(*archive, 0);
        EXPECT_EQ(read.error, "flate: corrupt input before offset " + std::to_string(c.offset));
        EXPECT_TRUE(read.data == data);  // everything before the damage was handed out
    }
}

TEST_P(ZipReader, NeverAcceptsADamagedDeflateStream) {
    const std::string text = sampleText(200000, 9);
    const std::string deflated = deflateRaw(text);
    for (std::size_t at : {deflated.size() / 4, deflated.size() / 2, deflated.size() * 3 / 4}) {
        SCOPED_TRACE(at);
        std::string damaged = deflated;
        // XOR with a value other than 0 changes each of the 16 bytes for certain, whereas writing
        // a fixed byte could leave one as it was.
        for (std::size_t i = at; i < at + 16; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
        ZipEntryPlan plan = entryPlan("a", text);
        plan.rawCompressedData = damaged;
        Result<ZipArchive> archive = openBytes(buildZip(oneEntry(plan)));
        ASSERT_TRUE(archive.ok());
        Read read = readMember(*archive, 0);
        // The kind of error is left open: damaged bits can still decode as a valid stream with
        // wrong content, which only the size or CRC check then catches.
        ASSERT_NE(read.error, "");
        const std::string prefix = "flate: corrupt input before offset ";
        if (read.error.rfind(prefix, 0) == 0) {
            const std::uint64_t offset = std::stoull(read.error.substr(prefix.size()));
            // The bytes before the damage are intact, so the decoder has to consume at least the
            // first altered byte before it can object.
            EXPECT_GT(offset, at);
            EXPECT_LE(offset, deflated.size());
        }
    }
}

TEST_P(ZipReader, NeedsTheDescriptorAfterTheData) {
    // The deflate stream ends early; the declared compressed size puts the
    // descriptor at the very end of the file, with fewer bytes than a CRC.
    ZipEntryPlan plan = entryPlan("a", sampleText(1000));
    plan.dataDescriptor = true;
    plan.descriptorSignature = false;
    // The data starts behind the 30-byte local header and the one-letter name.
    const std::size_t dataStart = 30 + 1;
    const std::size_t size = buildZip(oneEntry(plan)).size();
    for (std::size_t left : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE(left);
        // Makes the declared data end exactly this many bytes before the end of the file: either
        // nothing is left for the descriptor, or two bytes where its CRC alone takes four. The
        // size field has a fixed width, so the archive keeps the length measured above.
        plan.declaredCompressedSize = size - dataStart - left;
        Result<ZipArchive> archive = openBytes(buildZip(oneEntry(plan)));
        ASSERT_TRUE(archive.ok()) << archive.error().message();
        EXPECT_EQ(readMember(*archive, 0).error, kUnexpectedEof);
    }
    plan.declaredCompressedSize = std::uint64_t{1} << 40;  // past the file
    // A size of 2^40 does not fit the 32-bit field, so the ZIP64 one has to carry it.
    plan.zip64 = true;
    Result<ZipArchive> archive = openBytes(buildZip(oneEntry(plan)));
    ASSERT_TRUE(archive.ok()) << archive.error().message();
    EXPECT_EQ(readMember(*archive, 0).error, kUnexpectedEof);
}

TEST_P(ZipReader, StreamsOfOneArchiveAreIndependent) {
    const std::string first = sampleText(300000, 11);
    const std::string second = sampleText(200000, 12);
    Result<ZipArchive> archive = openBytes(buildSimpleZip({{"one", first}, {"two", second}}));
    ASSERT_TRUE(archive.ok());
    Result<ZipMemberStream> a = archive->openMember(0);
    Result<ZipMemberStream> b = archive->openMember(1);
    // A second stream on the same member: its progress must belong to the stream and not to the
    // member.
    Result<ZipMemberStream> again = archive->openMember(0);
    ASSERT_TRUE(a.ok() && b.ok() && again.ok());
    std::string readA, readB, readAgain;
    std::vector<std::uint8_t> buffer(777);
    bool more = true;
    while (more) {
        more = false;
        // The pairs hold pointers, so the loop works on the streams and strings themselves. Taking
        // turns every 777 bytes forces the archive to switch between three positions all the time.
        for (auto [stream, out] : {std::pair{&*a, &readA}, std::pair{&*b, &readB}, std::pair{&*again, &readAgain}}) {
            Result<std::size_t> got = stream->read(buffer);
            ASSERT_TRUE(got.ok()) << got.error().message();
            out->append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
            // Ends after a round in which all three deliver nothing. The second member is shorter,
            // so its stream is read many times past its end and has to keep answering 0.
            more = more || *got > 0;
        }
    }
    EXPECT_TRUE(readA == first);
    EXPECT_TRUE(readB == second);
    EXPECT_TRUE(readAgain == first);
    // A moved stream carries on where it was.
    Result<ZipMemberStream> moving = archive->openMember(1);
    ASSERT_TRUE(moving.ok());
    ASSERT_TRUE(moving->read(buffer).ok());
    ZipMemberStream moved = std::move(*moving);
    // Counts the whole buffer as read, so the first read must have filled all 777 bytes; a shorter
    // one would put other bytes into rest and fail the comparison at the end.
    std::string rest(buffer.begin(), buffer.end());
    while (true) {
        Result<std::size_t> got = moved.read(buffer);
        ASSERT_TRUE(got.ok()) << got.error().message();
        if (*got == 0) break;
        rest.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
    }
    EXPECT_TRUE(rest == second);
}

TEST_P(ZipReader, AStreamLeftPartWayOrFailedDoesNotDisturbTheNext) {
    // Consecutive streams share one decoder: each must start from a clean
    // state, whatever the last one left in it.
    const std::string first = sampleText(300000, 21);
    const std::string second = sampleText(100000, 22);
    ZipEntryPlan damaged = entryPlan("damaged", sampleText(50000, 23));
    const std::string deflated = deflateRaw(damaged.data);
    // The first half is valid, so the decoder is well under way, with history and tables in use,
    // when it meets the damage.
    damaged.rawCompressedData = deflated.substr(0, deflated.size() / 2) + std::string(100, '\xff');
    ZipPlan zip = planOf({entryPlan("one", first), damaged, entryPlan("two", second)});
    Result<ZipArchive> archive = openBytes(buildZip(zip));
    ASSERT_TRUE(archive.ok()) << archive.error().message();
    // Each amount is below the 300000 bytes of the member, so the stream is abandoned near its
    // start, a little further on, or deep inside.
    for (std::size_t taken : {std::size_t{1}, std::size_t{1000}, std::size_t{200000}}) {
        SCOPED_TRACE(taken);
        {
            // The inner block ends the life of this stream before the next is opened, leaving the
            // decoder in the middle of a member.
            Result<ZipMemberStream> left = archive->openMember(0);
            ASSERT_TRUE(left.ok());
            std::vector<std::uint8_t> buffer(taken);
            ASSERT_TRUE(left->read(buffer).ok());
        }
        // The order is the point: the second member follows an abandoned stream, and the first is
        // read again right after one that failed.
        EXPECT_TRUE(readMember(*archive, 2).data == second);
        EXPECT_NE(readMember(*archive, 1).error, "");
        const Read again = readMember(*archive, 0);
        EXPECT_EQ(again.error, "");
        EXPECT_TRUE(again.data == first);
    }
}

// ---------------------------------------------------------------------------
// Failures of the source itself pass through unchanged.

TEST_P(ZipReader, PassesSourceErrorsOnUnchanged) {
    const std::string message = kDeviceNotReady;
    // Stored, so positions in the data follow the file: the content starts at 30 + 5 = 35, and a
    // failure at offset 100000 allows at most 99965 bytes before it.
    const std::string bytes = buildZip(oneEntry(entryPlan("a.inf", sampleText(300000), 0)));
    // Only the very last byte fails. It belongs to the end record, which open cannot do without.
    Result<ZipArchive> failedOpen = openFailing(bytes, bytes.size() - 1, bytes.size());
    ASSERT_FALSE(failedOpen.ok());
    EXPECT_EQ(failedOpen.error().message(), message);

    // Reads of the directory succeed, reads of the member data fail part way.
    Result<ZipArchive> archive = openFailing(bytes, 100000, 100001);
    ASSERT_TRUE(archive.ok()) << archive.error().message();
    Read read = readMember(*archive, 0);
    EXPECT_EQ(read.error, message);
    EXPECT_LT(read.data.size(), 100000u);

    // The same for a deflated member and for the local header.
    ZipPlan twoMembers = oneEntry(entryPlan("a.inf", sampleText(300000)));
    twoMembers.entries.push_back(entryPlan("b.bin", sampleText(300000), 0));  // keeps the tail away
    const std::string deflated = buildZip(twoMembers);
    // The local header with its name covers bytes 0 to 34, so byte 40 lies in the deflated data
    // just behind it.
    archive = openFailing(deflated, 40, 41);
    ASSERT_TRUE(archive.ok()) << archive.error().message();
    EXPECT_EQ(readMember(*archive, 0).error, message);
    // Now the first byte of the local header fails. Opening still works because the directory sits
    // at the other end of the file.
    archive = openFailing(deflated, 0, 1);
    ASSERT_TRUE(archive.ok()) << archive.error().message();
    EXPECT_EQ(readMember(*archive, 0).error, message);
}

// ---------------------------------------------------------------------------
// Public archives from other projects' test suites.

std::string fixturePath(const std::string& relative) {
    // Starts from the path the compiler was given for this source and goes up from tests/core to
    // tests. The fixtures are therefore looked for in the source tree, and a relative path would
    // depend on the working directory.
    std::filesystem::path here(__FILE__);
    std::string path = (here.parent_path().parent_path() / "fixtures" / "zip" / relative).generic_string();
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') path = "Z:" + path;  // the host's root under Wine
#endif
    return path;
}

std::string readFile(const std::string& path) {
    // Without binary mode Windows would translate line ends and alter the archive.
    std::ifstream in(path, std::ios::binary);
    // A missing file yields an empty string, which the reader rejects with the same error as a
    // damaged archive. This check keeps such a gap from passing as an expected rejection.
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct FixtureCase {
    const char* file;
    std::vector<std::string> names;  // empty with openError set
    // Empty means the archive must open; otherwise the whole message is compared and the remaining
    // fields are not used.
    std::string openError;
    // The member that fails to read (all others read cleanly) and how.
    int failingMember = -1;
    std::string memberError;
    // Left empty it means "not checked", not "must be empty".
    std::string firstData;  // content of member 0 when it reads
};

std::vector<FixtureCase> fixtureCases() {
    const std::string gopher = "This is a test text file.\n";
    // Names are compared as raw bytes, so those in code page 932 stand here undecoded, like the
    // UTF-8 ones. Where a failing member is given, as in the two archives whose first member
    // exceeds its declared size, the others must still read without error.
    return {
        {"go/test.zip", {"test.txt", "gophercolor16x16.png"}, "", -1, "", gopher},
        {"go/test-prefix.zip", {"test.txt", "gophercolor16x16.png"}, "", -1, "", gopher},
        {"go/test-baddirsz.zip", {"test.txt", "gophercolor16x16.png"}, "", -1, "", gopher},
        {"go/test-trailing-junk.zip", {"test.txt", "gophercolor16x16.png"}, "", -1, "", gopher},
        {"go/readme.notzip", {}, kZipNotValid, -1, "", ""},
        {"go/dd.zip", {"filename"}, "", -1, "", "This is a test textfile.\n"},
        {"go/go-no-datadesc-sig.zip", {"foo.txt", "bar.txt"}, "", -1, "", "foo\n"},
        {"go/go-with-datadesc-sig.zip", {"foo.txt", "bar.txt"}, "", -1, "", "foo\n"},
        {"go/crc32-not-streamed.zip", {"foo.txt", "bar.txt"}, "", -1, "", "foo\n"},
        {"go/zip64.zip", {"README"}, "", -1, "", "This small file is in ZIP64 format.\n"},
        {"go/zip64-2.zip", {"README"}, "", -1, "", "This small file is in ZIP64 format.\n"},
        {"go/winxp.zip", {"hello", "dir/bar", "dir/empty/", "readonly"}, "", -1, "", "world \r\n"},
        {"go/unix.zip", {"hello", "dir/bar", "dir/empty/", "readonly"}, "", -1, "", "world \r\n"},
        {"go/utf8-7zip.zip", {"\xe4\xb8\x96\xe7\x95\x8c"}, "", -1, "", ""},
        {"go/utf8-osx.zip", {"\xe4\xb8\x96\xe7\x95\x8c"}, "", -1, "", ""},
        {"go/symlink.zip", {"symlink"}, "", -1, "", "../target"},
        {"go/dupdir.zip", {"a/", "a/b", "a/b/", "a/b/c"}, "", -1, "", ""},
        {"libarchive/test_read_format_zip_sfx.exe", {"file0", "build.sh"}, "", -1, "", ""},
        {"libarchive/test_read_format_zip_filename_cp932.zip",
         {"\x95\x5c\x82\xbe\x82\xe6/\x88\xea\x97\x97\x95\x5c.txt", "\x95\x5c\x82\xbe\x82\xe6/\x8a\xbf\x8e\x9a.txt"},
         "",
         -1,
         "",
         "Hello"},
        {"libarchive/test_read_format_zip_bzip2.zipx", {"vimrc"}, "", 0, kZipUnsupportedMethod, ""},
        {"libarchive/test_read_format_zip_size_exceeds_declared_stored.zip",
         {"first", "second"},
         "",
         0,
         kZipNotValid,
         ""},
        {"libarchive/test_read_format_zip_size_exceeds_declared_deflate.zip",
         {"first", "second"},
         "",
         0,
         kZipNotValid,
         ""},
        {"libarchive/test_read_format_zip_uncompressed_size_off_by_4gib.zip", {"hello.txt"}, "", 0, kUnexpectedEof, ""},
        {"libarchive/test_read_format_zip_zip64a.zip", {"-"}, "", -1, "", "file0\n"},
        {"libarchive/test_read_format_zip_zip64b.zip", {"-"}, "", -1, "", "file0\n"},
        {"libarchive/test_read_format_zip_length_at_end.zip", {"hello.txt"}, "", -1, "", "hello\n"},
        {"libarchive/test_read_format_zip_extra_padding.zip", {}, kZipNotValid, -1, "", ""},
        {"libarchive/test_read_format_zip_malformed1.zip", {}, kZipNotValid, -1, "", ""},
        {"libarchive/test_read_format_zip_bz2_hang.zip", {}, kZipNotValid, -1, "", ""},
    };
}

TEST_P(ZipReader, TreatsPublicArchivesSensibly) {
    for (const FixtureCase& c : fixtureCases()) {
        SCOPED_TRACE(c.file);
        Result<ZipArchive> archive = openBytes(readFile(fixturePath(c.file)));
        if (!c.openError.empty()) {
            ASSERT_FALSE(archive.ok());
            EXPECT_EQ(archive.error().message(), c.openError);
            continue;
        }
        ASSERT_TRUE(archive.ok()) << archive.error().message();
        std::vector<std::string> names;
        for (const ZipMember& member : archive->members()) names.push_back(member.name);
        EXPECT_EQ(names, c.names);
        // Runs over the names found, not the expected ones, so a wrong member count is reported
        // above without indexing past the list.
        for (std::size_t i = 0; i < names.size(); ++i) {
            Read read = readMember(*archive, i);
            // The cast to a signed type lets the default of -1 mean "none", since it equals no
            // index.
            const bool failing = static_cast<int>(i) == c.failingMember;
            EXPECT_EQ(read.error, failing ? c.memberError : "") << "member " << i;
            if (i == 0 && !failing && !c.firstData.empty()) {
                EXPECT_EQ(read.data, c.firstData);
            }
        }
    }
}

TEST_P(ZipReader, NeverSucceedsOnEncryptedOrForeignData) {
    // Encrypted members are not decrypted: their data cannot pass as plain.
    Result<ZipArchive> encrypted =
        openBytes(readFile(fixturePath("libarchive/test_read_format_zip_traditional_encryption_data.zip")));
    ASSERT_TRUE(encrypted.ok());
    // Which error appears is left open, since scrambled data can fail in the decoder, by its size
    // or by its CRC.
    for (std::size_t i = 0; i < encrypted->members().size(); ++i) EXPECT_NE(readMember(*encrypted, i).error, "");
    Result<ZipArchive> lzma = openBytes(readFile(fixturePath("libarchive/test_read_format_zip_7z_lzma.zip")));
    ASSERT_TRUE(lzma.ok());
    for (std::size_t i = 0; i < lzma->members().size(); ++i) {
        // The other members of this archive, if it has some with another method, are not judged
        // here.
        if (lzma->members()[i].method == 14) {
            EXPECT_EQ(readMember(*lzma, i).error, kZipUnsupportedMethod);
        }
    }
}

// Inputs that once broke the reader under fuzzing: each must open or fail
// cleanly, and every member must read to an end or an error.
TEST_P(ZipReader, SurvivesFuzzRegressions) {
    const std::filesystem::path folder = fixturePath("regressions");
    // Skips instead of failing, so the suite also runs where the folder does not exist.
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no regression inputs";
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(item.path().filename().string());
        Result<ZipArchive> archive = openBytes(readFile(item.path().string()));
        // A refusal to open is a valid outcome for these inputs; what matters is that it arrives
        // as an error result.
        if (!archive) continue;
        // The result is dropped on purpose: readMember itself checks that no read overruns the
        // buffer and that the end or the error repeats.
        for (std::size_t i = 0; i < archive->members().size(); ++i) readMember(*archive, i);
    }
}

}  // namespace
}  // namespace qiv
