#include "packages/count_zip_infs.hpp"

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/folders_by_path.hpp"
#include "support/zip_builder.hpp"
#include "win/base/file_system.hpp"

namespace qiv {
namespace {

using test::planOf;
using test::ScratchFolder;
using test::ZipEntryPlan;
using test::ZipPlan;

ZipEntryPlan member(std::string name, std::uint8_t host = 3, std::uint32_t attributes = 0) {
    ZipEntryPlan plan;
    plan.name = std::move(name);
    plan.data = "; " + plan.name;
    plan.hostSystem = host;
    plan.externalAttributes = attributes;
    return plan;
}

std::int64_t countOf(const std::string& archive) {
    ScratchFolder scratch;
    const std::string path = scratch.at("drivers.zip");
    test::writeFile(path, archive);
    return countZipInfs(path);
}

struct CountCase {
    const char* what;
    std::vector<ZipEntryPlan> members;
    std::int64_t expected;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.what; }

class CountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountTest, CountsFileMembersNamedInf) {
    const CountCase& c = GetParam();
    EXPECT_EQ(countOf(test::buildZip(planOf(c.members))), c.expected) << c.what;
}

constexpr std::uint32_t kUnixFolder = 0x41ED0000;  // S_IFDIR | 0755 in the upper half
constexpr std::uint32_t kUnixFile = 0x81A40000;    // S_IFREG | 0644
constexpr std::uint32_t kDosFolder = 0x10;

ZipEntryPlan damaged(std::string name) {
    ZipEntryPlan plan = member(std::move(name));
    plan.method = 12;
    plan.rawCompressedData = "not bzip2 at all";
    plan.centralCrc = 0x12345678;
    return plan;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CountTest,
    ::testing::Values(
        CountCase{"no members", {}, 0},
        CountCase{
            "folder member, file in it, backslash name", {member("a/"), member("a/x.inf"), member("b\\y.INF")}, 2},
        CountCase{"the INF name test on the whole name",
                  {member("x.inf.bak"), member("x.inf."), member("x.infx"), member("pkg.inf\\readme"), member(".inf"),
                   member("a.b.Inf"), member("NETDRV.INF")},
                  3},
        CountCase{"a trailing slash makes a folder", {member("x.inf/")}, 0},
        CountCase{"the MS-DOS folder bit for hosts 0, 11 and 14",
                  {member("a.inf", 0, kDosFolder), member("b.inf", 11, kDosFolder), member("c.inf", 14, kDosFolder),
                   member("d.inf", 0, 0x20)},
                  1},
        CountCase{"the Unix file type for hosts 3 and 19",
                  {member("a.inf", 3, kUnixFolder), member("b.inf", 19, kUnixFolder), member("c.inf", 3, kUnixFile),
                   member("d.inf", 3, kDosFolder)},
                  2},
        CountCase{"other hosts have no folder mark",
                  {member("a.inf", 10, kDosFolder), member("b.inf", 10, kUnixFolder), member("c.inf", 7, kDosFolder)},
                  3},
        CountCase{"names are not checked for safety and duplicates count twice",
                  {member("../x.inf"), member("C:/y.inf"), member("a.inf"), member("a.inf")},
                  4},
        CountCase{"member data is never read", {damaged("broken.inf"), member("ok.inf")}, 2}));

TEST(CountZipInfs, ReadsZip64Archives) {
    ZipPlan plan;
    plan.zip64EndRecords = true;
    for (const char* name : {"a/x.inf", "b/y.inf", "c/readme.txt"}) {
        ZipEntryPlan entry = member(name);
        entry.zip64 = true;
        plan.entries.push_back(entry);
    }
    EXPECT_EQ(countOf(test::buildZip(plan)), 2);
}

TEST(CountZipInfs, IsMinusOneWhenTheArchiveCannotBeRead) {
    ScratchFolder scratch;
    EXPECT_EQ(countZipInfs(scratch.at("missing.zip")), -1);
    ASSERT_TRUE(test::makeFoldersByPath(scratch.at("folder.zip")).ok());
    EXPECT_EQ(countZipInfs(scratch.at("folder.zip")), -1);
    EXPECT_EQ(countOf("this is no archive"), -1);
    EXPECT_EQ(countOf(""), -1);
    const std::string valid = test::buildSimpleZip({{"a.inf", "x"}, {"b.inf", "y"}});
    EXPECT_EQ(countOf(valid), 2);
    EXPECT_EQ(countOf(valid.substr(0, valid.size() - 10)), -1);  // truncated end record
}

}  // namespace
}  // namespace qiv
