// The directory scan that keeps nothing gives exactly what opening keeps.
#include "core/zip_directory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/memory_zip_source.hpp"
#include "support/zip_builder.hpp"

namespace qiv {
namespace {

using test::buildZip;
using test::entryPlan;
using test::MemoryZipSource;
using test::ZipEntryPlan;
using test::ZipPlan;

// Puts the compared fields into one tuple so that a single EXPECT_EQ covers a whole member. A
// field missing from this list goes unchecked by the scan test.
auto fieldsOf(const ZipMember& m) {
    return std::tuple(m.name, m.hostSystem, m.externalAttributes, m.flags, m.method, m.crc32, m.compressedSize,
                      m.uncompressedSize, m.localHeaderOffset);
}

struct ScanCase {
    const char* what;
    std::string bytes;
};

std::vector<ScanCase> scanCases() {
    ZipPlan plain =
        test::planOf({entryPlan("a/", "", 0), entryPlan("a/x.inf", "[Version]"), entryPlan("b.sys", "binary", 0)});
    plain.entries[0].externalAttributes = 0x10;
    // The variants are copied after the attributes are set, so they hold the same three members
    // and differ only in what is changed below.
    ZipPlan stub = plain;
    stub.prefix = std::string(300, 'M');
    ZipPlan zip64 = plain;
    zip64.zip64EndRecords = true;
    zip64.entries[1].zip64 = true;
    ZipPlan many;
    // 65538 members leave 2 in a 16-bit count, so stopping at that count would lose nearly all of
    // them.
    for (int i = 0; i < 65536 + 2; ++i) many.entries.push_back(entryPlan(std::to_string(i) + ".inf", "", 0));
    ZipPlan miscounted = plain;
    miscounted.declaredEntryCount = 4;
    const std::string whole = buildZip(plain);
    std::string cutShort = whole;
    // That header takes 46 bytes plus 5 for the name and ends where the 22-byte end record starts,
    // so it spans size - 73 to size - 22. The erased bytes are size - 40 to size - 30.
    cutShort.erase(whole.size() - 40, 10);  // inside the last central header
    return {{"plain", whole},
            {"behind a stub", buildZip(stub)},
            {"ZIP64 records and fields", buildZip(zip64)},
            {"more members than 16 bits count", buildZip(many)},
            {"a member count that is too high", buildZip(miscounted)},
            {"a directory cut short", cutShort},
            {"no archive", "just text, long enough to hold an end record somewhere"}};
}

TEST(ScanZipDirectory, HandsOutWhatReadingKeepsAndFailsAlike) {
    for (const ScanCase& c : scanCases()) {
        SCOPED_TRACE(c.what);
        MemoryZipSource source(std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
        const Result<std::vector<ZipMember>> kept = readZipDirectory(source);
        std::vector<ZipMember> seen;
        const Status scanned = scanZipDirectory(source, [&seen](const ZipMember& member) { seen.push_back(member); });
        ASSERT_EQ(scanned.ok(), kept.ok());
        if (!kept) {
            EXPECT_EQ(scanned.error().message(), kept.error().message());
            // What was seen before the failure is not compared, since the scan may already have
            // handed out members.
            continue;
        }
        // Must stop the test on a mismatch, because the loop below indexes both lists.
        ASSERT_EQ(seen.size(), kept->size());
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(fieldsOf(seen[i]), fieldsOf((*kept)[i])) << i;
    }
}

TEST(ScanZipDirectory, AFailureMayComeAfterMembersWereHandedOut) {
    ZipPlan plan = test::planOf({entryPlan("a.inf", "x"), entryPlan("b.inf", "y")});
    plan.declaredEntryCount = 3;
    const std::string bytes = buildZip(plan);
    MemoryZipSource source(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    std::size_t visited = 0;
    const Status scanned = scanZipDirectory(source, [&visited](const ZipMember&) { ++visited; });
    ASSERT_FALSE(scanned.ok());
    EXPECT_EQ(scanned.error().message(), kZipNotValid);
    // Both headers reach the visitor before the count of 3 turns out wrong, so a caller must not
    // rely on visited members until the status is known.
    EXPECT_EQ(visited, 2u);
}

}  // namespace
}  // namespace qiv
