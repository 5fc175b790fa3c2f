#include "packages/extract.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "core/path_text.hpp"
#include "core/zip_reader.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/folders_by_path.hpp"
#include "support/volume_replays.hpp"
#include "support/zip_builder.hpp"
#include "win/base/file_system.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/checked_open.hpp"
#include "win/extraction_folder/folder_calls_probe.hpp"
#include "win/extraction_folder/guarded_folder.hpp"
#include "win/extraction_folder/tree_removal.hpp"

namespace qiv {
namespace {

// The extraction folder's path; empty when there is none.
std::string folderPath(const ExtractionResult& result) { return result.folder ? result.folder->path() : std::string(); }

using test::planOf;
using test::ZipEntryPlan;
using test::ZipPlan;
using List = std::vector<std::string>;

ZipEntryPlan member(std::string name, std::optional<std::string> data = std::nullopt, std::uint16_t method = 8) {
    ZipEntryPlan plan;
    plan.name = std::move(name);
    plan.data = data ? std::move(*data) : "; " + plan.name;
    plan.method = method;
    return plan;
}

std::string startOf(const std::string& text, std::size_t length) { return text.substr(0, length); }

// Every extraction runs in a sandbox: the archive lies in "disc", the
// system's temporary folder is "tmp", and nothing may appear anywhere else.
class ExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::makeFoldersByPath(sandbox.at("tmp")).ok());
        tmp.emplace("TMP", sandbox.at("tmp"));
        temp.emplace("TEMP", sandbox.at("tmp"));
    }

    ExtractionResult extract(const std::string& archive) {
        test::writeFile(archivePath(), archive);
        return extractDriversZip(archivePath(), FolderSecurity::SystemDefault);
    }
    ExtractionResult extract(const ZipPlan& plan) { return extract(test::buildZip(plan)); }

    std::string archivePath() const { return sandbox.at("disc\\drivers.zip"); }

    // What the extraction left: the temporary folder's tree, after checking
    // that it is the only thing made and lies where it should.
    List extracted(const ExtractionResult& result) {
        const std::string prefix = sandbox.at("tmp") + "\\qiv-virtio-";
        EXPECT_EQ(startOf(folderPath(result), prefix.size()), prefix);
        const std::string folderName = folderPath(result).substr(sandbox.path().size() + 1);
        std::string folder = folderName;
        for (char& c : folder) {
            if (c == '\\') c = '/';
        }
        for (const std::string& entry : test::listTree(sandbox.path())) {
            const bool expected = entry == "disc/" || entry == "disc/drivers.zip" || entry == "tmp/" ||
                                  entry == folder + "/" || startOf(entry, folder.size() + 1) == folder + "/";
            EXPECT_TRUE(expected) << "written outside the temporary folder: " << entry;
        }
        return test::listTree(folderPath(result));
    }

    // After a failure that leaves no temporary folder.
    void expectNothingLeft(const ExtractionResult& result) {
        EXPECT_EQ(folderPath(result), "");
        EXPECT_EQ(result.filesWritten, 0);
        EXPECT_TRUE(test::listTree(sandbox.at("tmp")).empty())
            << ::testing::PrintToString(test::listTree(sandbox.at("tmp")));
    }

    std::optional<std::string> contentOf(const ExtractionResult& result, const std::string& relative) {
        return test::readFile(joinPath({folderPath(result), relative}));
    }

    test::ScratchFolder sandbox;
    std::optional<test::EnvironmentOverride> tmp;
    std::optional<test::EnvironmentOverride> temp;
};

struct LayoutCase {
    const char* what;
    std::vector<ZipEntryPlan> members;
    std::int64_t filesWritten;
    List tree;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class ExtractLayoutTest : public ExtractTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ExtractLayoutTest, WritesOnlySafeMembersInsideTheFolder) {
    const LayoutCase& c = GetParam();
    const ExtractionResult result = extract(planOf(c.members));
    ASSERT_FALSE(result.error) << c.what << ": " << result.error->message();
    EXPECT_EQ(result.filesWritten, c.filesWritten) << c.what;
    EXPECT_EQ(extracted(result), c.tree) << c.what;
}

ZipEntryPlan withHost(ZipEntryPlan plan, std::uint8_t host, std::uint32_t attributes) {
    plan.hostSystem = host;
    plan.externalAttributes = attributes;
    return plan;
}

// The language-encoding flag: the archive says its names are UTF-8.
ZipEntryPlan flagged(ZipEntryPlan plan) {
    plan.extraFlags = 0x800;
    return plan;
}

std::string longName() {
    std::string name = "pkg";
    while (name.size() < 300) name += "/sub-folder-with-a-long-name";
    return name + "/deep.inf";
}

List longTree() {
    List tree;
    std::string name = "pkg";
    tree.push_back(name + "/");
    while (name.size() < 300) {
        name += "/sub-folder-with-a-long-name";
        tree.push_back(name + "/");
    }
    tree.push_back(name + "/deep.inf");
    std::sort(tree.begin(), tree.end());
    return tree;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExtractLayoutTest,
    ::testing::Values(
        LayoutCase{"climbing out, drives, roots, shares and empty pieces are skipped",
                   {member("../evil.inf"), member("a/../../evil.inf"), member("..\\evil.inf"),
                    member("a\\..\\..\\evil.inf"), member("C:evil.inf"), member("C:/evil.inf"), member("/evil.inf"),
                    member("\\evil.inf"), member("//server/share/x.inf"), member("\\\\server\\share\\x.inf"),
                    member("a//b.inf"), member("a/"), member(""), member("ok.inf"), member("sub/.."), member("..")},
                   1,
                   {"ok.inf"}},
        LayoutCase{"a folder member is skipped and made by its files",
                   {member("drv/"), member("drv/x.inf")},
                   1,
                   {"drv/", "drv/x.inf"}},
        LayoutCase{
            "\".\" pieces are dropped", {member("./x.inf"), member("drv/./x.inf")}, 2, {"drv/", "drv/x.inf", "x.inf"}},
        LayoutCase{"folders without a trailing slash, by host",
                   {withHost(member("dos"), 0, 0x10), withHost(member("ntfs"), 11, 0x10),
                    withHost(member("unix"), 3, 0x41ED0000), withHost(member("osx"), 19, 0x41ED0000),
                    withHost(member("host10"), 10, 0x10), withHost(member("unixfile"), 3, 0x10),
                    withHost(member("dosfile"), 0, 0x20)},
                   3,
                   {"dos/", "dosfile", "host10", "ntfs/", "osx/", "unix/", "unixfile"}},
        LayoutCase{"names that ordinary paths cannot reach are skipped, their near misses written",
                   {member("a/.. /x.inf"), member("CON"), member("NUL.inf"), member("x.inf."), member("x "),
                    member("aux/prn.inf"), member("... /y.inf"), member("drv/a:b.inf"), member("COM\xC2\xB9.sys"),
                    member("CONSOLE.inf"), member("com10/x.inf"), member("a.con"), member(" lead.inf")},
                   4,
                   {" lead.inf", "CONSOLE.inf", "a.con", "com10/", "com10/x.inf"}},
        // A NUL too: the system would read the name only up to it.
        LayoutCase{"names with a character that no Win32 name holds are skipped, the rest written",
                   {member("docs/read?me.txt"), member("a|b.inf"), member("x*.inf"), member("<x>.inf"),
                    member("say\"hi\".inf"), member("tab\tname.inf"), member("drv/\x01.sys"),
                    member(std::string("two.inf\0.txt", 12)), member("drv/x.inf"), member("docs/readme.txt"),
                    member("drv/x\x1F/y.inf")},
                   2,
                   {"docs/", "docs/readme.txt", "drv/", "drv/x.inf"}},
        LayoutCase{"names that are no UTF-8 are read as GBK, with or without the UTF-8 flag",
                   {member("\xCD\xF8\xBF\xA8/netkvm.inf"), flagged(member("\xB4\xC5\xC5\xCC/netkvm.inf")),
                    member("ok\xC3\xA9.inf"), member("\xCF\xB5\xCD\xB3.inf")},
                   4,
                   {"ok\xC3\xA9.inf", "\xCF\xB5\xCD\xB3.inf", "磁盘/", "磁盘/netkvm.inf", "网卡/", "网卡/netkvm.inf"}},
        LayoutCase{"bytes that GBK cannot read become a character each, so names that differ in one stay apart",
                   {member("bad\xFF\xFE.inf"), member("bad\xFF\xFD.inf"), member("\xC3(/x.inf"), member("\xC4(/x.inf")},
                   4,
                   {"bad\xEF\x9F\xBF\xEF\x9F\xBD.inf", "bad\xEF\x9F\xBF\xEF\x9F\xBE.inf", "\xEF\x9F\x83(/",
                    "\xEF\x9F\x83(/x.inf", "\xEF\x9F\x84(/", "\xEF\x9F\x84(/x.inf"}},
        LayoutCase{"a trail byte '\\' is part of its character, and both forms of a name are checked",
                   {member("\x95\\x.inf"), member("drv\x95\\./x.inf"), member("\x95\\"), member("AUX .inf"),
                    member("x/COM1 .inf")},
                   1,
                   {"\xE6\x98\x9Ex.inf"}},
        LayoutCase{"targets beyond 260 characters", {member(longName())}, 1, longTree()},
        LayoutCase{"stored and deflated members",
                   {member("stored.inf", "stored data", 0), member("deflated.inf", std::string(100000, 'd'), 8),
                    member("empty.txt", "", 0)},
                   3,
                   {"deflated.inf", "empty.txt", "stored.inf"}},
        LayoutCase{"an empty archive leaves an empty folder", {}, 0, {}},
        LayoutCase{"only skipped members leave an empty folder", {member("../x.inf"), member("d/")}, 0, {}}));

TEST_F(ExtractTest, WritesTheMembersBytes) {
    std::string binary;
    for (int i = 0; i < 600000; ++i) binary += static_cast<char>((i * 131) ^ (i >> 7));
    const ExtractionResult result =
        extract(planOf({member("a/x.inf", "[Version]\r\n", 0), member("b/y.sys", binary), member("empty.cat", "", 8)}));
    ASSERT_FALSE(result.error) << result.error->message();
    EXPECT_EQ(result.filesWritten, 3);
    EXPECT_EQ(contentOf(result, "a\\x.inf"), "[Version]\r\n");
    EXPECT_EQ(contentOf(result, "b\\y.sys"), binary);
    EXPECT_EQ(contentOf(result, "empty.cat"), "");
}

TEST_F(ExtractTest, ALaterMemberOfTheSameNameOverwrites) {
    const ExtractionResult result = extract(planOf({member("a.inf", "first, longer content"), member("a.inf", "two"),
                                                    member("B.inf", "upper"), member("b.INF", "lower")}));
    ASSERT_FALSE(result.error) << result.error->message();
    EXPECT_EQ(result.filesWritten, 4);
    EXPECT_EQ(contentOf(result, "a.inf"), "two");
    // The volume is case-insensitive: one file, the second member's bytes.
    const List tree = extracted(result);
    ASSERT_EQ(tree.size(), 2u) << ::testing::PrintToString(tree);
    EXPECT_EQ(contentOf(result, "b.inf"), "lower");
}

TEST_F(ExtractTest, ReadsZip64Archives) {
    ZipPlan plan;
    plan.zip64EndRecords = true;
    for (const char* name : {"a/x.inf", "b/y.inf"}) {
        ZipEntryPlan entry = member(name);
        entry.zip64 = true;
        plan.entries.push_back(entry);
    }
    const ExtractionResult result = extract(plan);
    ASSERT_FALSE(result.error) << result.error->message();
    EXPECT_EQ(result.filesWritten, 2);
    EXPECT_EQ(extracted(result), (List{"a/", "a/x.inf", "b/", "b/y.inf"}));
    EXPECT_EQ(contentOf(result, "b\\y.inf"), "; b/y.inf");
}

// A deflate stream with one good stored block and then a block of the
// reserved type 3.
std::string deflateDamagedAfter(const std::string& good) {
    std::string raw;
    raw += '\x00';  // not final, stored
    raw += static_cast<char>(good.size() & 0xFF);
    raw += static_cast<char>(good.size() >> 8);
    raw += static_cast<char>(~good.size() & 0xFF);
    raw += static_cast<char>((~good.size() >> 8) & 0xFF);
    raw += good;
    raw += '\x07';  // final, type 3
    raw += std::string(16, '\0');
    return raw;
}

struct FailureCase {
    const char* what;
    std::vector<ZipEntryPlan> members;
    std::int64_t filesWritten;
    const char* errorStart;
    List tree;  // what stays
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class ExtractFailureTest : public ExtractTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExtractFailureTest, EndsTheLoopAndKeepsWhatWasWritten) {
    const FailureCase& c = GetParam();
    const ExtractionResult result = extract(planOf(c.members));
    ASSERT_TRUE(result.error) << c.what;
    const std::string start = c.errorStart;
    EXPECT_EQ(startOf(result.error->message(), start.size()), start) << c.what << ": " << result.error->message();
    EXPECT_EQ(result.filesWritten, c.filesWritten) << c.what;
    EXPECT_EQ(extracted(result), c.tree) << c.what;
}

ZipEntryPlan tampered(std::string name, std::string data, void (*change)(ZipEntryPlan&)) {
    ZipEntryPlan plan = member(std::move(name), std::move(data));
    change(plan);
    return plan;
}

const std::string kPayload(5000, 'p');

INSTANTIATE_TEST_SUITE_P(
    Table, ExtractFailureTest,
    ::testing::Values(
        FailureCase{
            "damaged deflate data in the second member",
            {member("one.inf"),
             tampered("two.inf", kPayload,
                      [](ZipEntryPlan& s) { s.rawCompressedData = deflateDamagedAfter(std::string(1000, 'p')); }),
             member("three.inf")},
            1,
            "flate: corrupt input before offset ",
            {"one.inf", "two.inf"}},
        FailureCase{"a third member with method 12",
                    {member("one.inf"), member("two.inf"),
                     tampered("three.inf", kPayload,
                              [](ZipEntryPlan& s) {
                                  s.method = 12;
                                  s.rawCompressedData = "BZh91AY&SY";
                              }),
                     member("four.inf")},
                    2,
                    "zip: unsupported compression algorithm",
                    {"one.inf", "two.inf"}},
        FailureCase{"a CRC-32 that does not match",
                    {tampered("sub/bad.inf", kPayload, [](ZipEntryPlan& s) { s.centralCrc = 0xDEADBEEF; }),
                     member("after.inf")},
                    0,
                    "zip: checksum error",
                    {"sub/", "sub/bad.inf"}},
        FailureCase{"a data descriptor whose CRC-32 does not match",
                    {member("ok.inf"), tampered("bad.inf", kPayload,
                                                [](ZipEntryPlan& s) {
                                                    s.dataDescriptor = true;
                                                    s.descriptorCrc = 0x01020304;
                                                })},
                    1,
                    "zip: checksum error",
                    {"bad.inf", "ok.inf"}},
        FailureCase{"more bytes than the declared size",
                    {tampered("big.inf", kPayload, [](ZipEntryPlan& s) { s.declaredUncompressedSize = 4000; })},
                    0,
                    "zip: not a valid zip file",
                    {"big.inf"}},
        FailureCase{"fewer bytes than the declared size",
                    {tampered("small.inf", kPayload, [](ZipEntryPlan& s) { s.declaredUncompressedSize = 6000; })},
                    0,
                    "unexpected EOF",
                    {"small.inf"}},
        FailureCase{
            "a bad local header: nothing but the parent folders is made",
            {member("one.inf"), tampered("pkg/two.inf", kPayload, [](ZipEntryPlan& s) { s.badLocalSignature = true; })},
            1,
            "zip: not a valid zip file",
            {"one.inf", "pkg/"}}));

TEST_F(ExtractTest, AFileInTheWayOfAFolderEndsTheLoop) {
    const ExtractionResult result = extract(planOf({member("a"), member("a/x.inf"), member("b.inf")}));
    ASSERT_TRUE(result.error);
    const std::string start = "mkdir " + folderPath(result) + "\\a";
    EXPECT_EQ(startOf(result.error->message(), start.size()), start) << result.error->message();
    EXPECT_EQ(result.filesWritten, 1);
    EXPECT_EQ(extracted(result), (List{"a"}));
    // The error is the platform's own, without a prefix.
    EXPECT_EQ(result.error->cause(), nullptr);
}

TEST_F(ExtractTest, AFolderMemberInTheWayOfAFileEndsTheLoop) {
    ZipEntryPlan folder = member("x.inf");
    folder.hostSystem = 0;
    folder.externalAttributes = 0x10;
    const ExtractionResult result = extract(planOf({member("one.inf"), folder, member("x.inf")}));
    ASSERT_TRUE(result.error);
    const std::string start = "open " + folderPath(result) + "\\x.inf: ";
    EXPECT_EQ(startOf(result.error->message(), start.size()), start) << result.error->message();
    EXPECT_EQ(result.filesWritten, 1);
    EXPECT_EQ(extracted(result), (List{"one.inf", "x.inf/"}));
}

// A member whose name is only "." pieces names the folder itself: as a
// folder it is the folder, made already; as a file it would be the folder
// in the one above, which is not below the folder, and that ends the
// loop before the member is read.
TEST_F(ExtractTest, AMemberOfOnlyDotPiecesIsTheFolderItself) {
    ZipEntryPlan folder = member("./.");
    folder.hostSystem = 0;
    folder.externalAttributes = 0x10;
    ZipEntryPlan unreadable = member(".");
    unreadable.method = 12;
    const ExtractionResult result = extract(planOf({member("one.inf"), folder, unreadable, member("two.inf")}));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message(),
              "mkdir " + directoryPart(folderPath(result)) + ": " + win::systemMessage(ERROR_INVALID_NAME));
    EXPECT_EQ(result.filesWritten, 1);
    EXPECT_EQ(extracted(result), (List{"one.inf"}));
}

// A member deeper than the host's path limit (Wine names every file by its
// host path, at most 4096 bytes there): the writer refuses it with its
// error, and the removal removes everything that was written.
TEST_F(ExtractTest, WhatAMemberTooDeepToCheckLeavesIsRemoved) {
    std::string deep = "pkg";
    while (deep.size() < 5000) deep += "/" + std::string(100, 'd');
    ExtractionResult result = extract(planOf({member("ok.inf"), member(deep + "/deep.inf"), member("late.inf")}));
    ASSERT_TRUE(result.error);
    const std::string start = "mkdir " + folderPath(result) + "\\pkg\\";
    EXPECT_EQ(startOf(result.error->message(), start.size()), start) << result.error->message();
    EXPECT_EQ(result.filesWritten, 1);
    const std::string folder = folderPath(result);
    result.folder->remove();
    EXPECT_FALSE(test::exists(folder));
}

// A 64 KB name of 32,000 levels: refused at the first folder whose made
// name passes the longest the writer makes, before any folder of it is
// made, with the work of a short name (the path of each folder on the way
// is never built).
TEST_F(ExtractTest, AMemberOf32000LevelsIsRefusedBeforeAnyOfItsFoldersIsMade) {
    std::string deep;
    for (int level = 0; level < 32000; ++level) deep += "a/";
    ExtractionResult result = extract(planOf({member("ok.inf"), member(deep + "x.inf"), member("late.inf")}));
    ASSERT_TRUE(result.error);
    std::size_t nameLength = test::systemName(folderPath(result)).size();
    std::string refused = folderPath(result);
    while (nameLength <= win::kLongestMadeName) {
        refused += "\\a";
        nameLength += 2;
    }
    EXPECT_EQ(result.error->message(), "mkdir " + refused + ": " + win::systemMessage(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(result.filesWritten, 1);
    EXPECT_EQ(extracted(result), (List{"ok.inf"}));
}

// The folders that a real extraction opens to write in, through the folder
// calls' table, by the name each is opened as in the folder above it.
struct FolderOpens {
    std::map<std::wstring, int> byName;
    int total = 0;

    win::FolderCallReplacements counting() {
        return {.createFile = [this](HANDLE* handle, ACCESS_MASK access, OBJECT_ATTRIBUTES* object,
                                     IO_STATUS_BLOCK* status, ULONG sharing, ULONG disposition, ULONG options) {
            // A folder to write in is the one use that opens or creates.
            if (disposition == FILE_OPEN_IF && (options & FILE_DIRECTORY_FILE) != 0) {
                ++total;
                ++byName[std::wstring(object->ObjectName->Buffer, object->ObjectName->Length / sizeof(wchar_t))];
            }
            return win::systemCreateFile(handle, access, object, status, sharing, disposition, options);
        }};
    }

    // What `work` gives, with the folder opens counted while it runs.
    template <typename Work>
    auto whileCounting(Work work) {
        const win::ReplacedFolderCalls replaced(counting());
        return work();
    }
};

// A folder needed again only after more than the held-folder budget's
// worth of others is held throughout, since the writer is told what each
// member needs: it is opened once.
TEST_F(ExtractTest, AFolderNeededAgainAfterMoreThanTheBudgetOfOthersIsOpenedOnce) {
    std::vector<ZipEntryPlan> members{member("keep/a.inf")};
    const std::size_t others = win::FolderWriter::kHeldFolderBudget + 76;
    // Appended, not added to a literal: GCC 12 warns of an overlap that
    // cannot happen in "f" + std::string&&.
    for (std::size_t i = 0; i < others; ++i) {
        members.push_back(withHost(member(std::string("f").append(std::to_string(i))), 0, 0x10));
    }
    members.push_back(member("keep/b.inf"));
    FolderOpens opens;
    const ExtractionResult result = opens.whileCounting([&] { return extract(planOf(members)); });
    ASSERT_FALSE(result.error) << result.error->message();
    EXPECT_EQ(result.filesWritten, 2);
    EXPECT_EQ(opens.byName[L"keep"], 1);
    EXPECT_EQ(opens.total, static_cast<int>(others) + 1);
    EXPECT_EQ(contentOf(result, "keep\\b.inf"), "; keep/b.inf");
}

// A driver disc's folders (package, system, architecture), its members in
// no order that follows them: each folder is opened once, all of them
// held at once within the budget.
TEST_F(ExtractTest, ADriverDiscsLayoutInAnyOrderOpensEachFolderOnce) {
    std::vector<ZipEntryPlan> members;
    for (int driver = 0; driver < 10; ++driver) {
        for (const char* system : {"w7", "w8", "w8.1", "w10", "w11", "2k16", "2k19", "2k22"}) {
            for (const char* architecture : {"amd64", "x86"}) {
                const std::string folder = "drv" + std::to_string(driver) + "/" + system + "/" + architecture;
                for (const char* file : {"/pkg.inf", "/pkg.sys", "/pkg.cat"}) members.push_back(member(folder + file));
            }
        }
    }
    std::shuffle(members.begin(), members.end(), std::mt19937(20240517));
    FolderOpens opens;
    const ExtractionResult result = opens.whileCounting([&] { return extract(planOf(members)); });
    ASSERT_FALSE(result.error) << result.error->message();
    EXPECT_EQ(result.filesWritten, 480);
    EXPECT_EQ(opens.total, 10 + 10 * 8 + 10 * 8 * 2);
    EXPECT_EQ(opens.byName[L"w10"], 10);
    EXPECT_EQ(opens.byName[L"amd64"], 80);
}

// When every member is written, the folder's path is checked once more: a
// folder that its path no longer names (here the system's second answer
// names another folder, as a folder above renamed and replaced by a link
// would) fails the extraction, and what was written stays, as after any
// failure in the member loop.
TEST_F(ExtractTest, AFolderThatItsPathNoLongerNamesFailsTheExtractionAtTheEnd) {
    test::makeFolder(sandbox.at("elsewhere"));
    int asked = 0;
    ExtractionResult result;
    {
        win::ReplacedFolderCalls replaced({.queryFinalPath = [&](HANDLE handle, std::wstring& path) -> DWORD {
            if (++asked == 1) return win::systemFinalPathQuery(handle, path);
            path = L"\\\\?\\" + win::toWide(sandbox.at("elsewhere"));
            return ERROR_SUCCESS;
        }});
        result = extract(planOf({member("pkg/a.inf")}));
    }
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message(),
              "open " + sandbox.at("elsewhere") + ": " + win::systemMessage(ERROR_CANT_RESOLVE_FILENAME));
    EXPECT_EQ(result.filesWritten, 1);
    EXPECT_EQ(test::listTree(folderPath(result)), (List{"pkg/", "pkg/a.inf"}));
    EXPECT_TRUE(test::listTree(sandbox.at("elsewhere")).empty());
}

TEST_F(ExtractTest, AMissingArchiveLeavesNoFolder) {
    const ExtractionResult result = extractDriversZip(archivePath(), FolderSecurity::SystemDefault);
    ASSERT_TRUE(result.error);
    const std::string cause = "open " + archivePath() + ": " + win::systemMessage(ERROR_PATH_NOT_FOUND);
    const std::string causeFile = "open " + archivePath() + ": " + win::systemMessage(ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(result.error->message() == "打开 drivers.zip 失败: " + cause ||
                result.error->message() == "打开 drivers.zip 失败: " + causeFile)
        << result.error->message();
    ASSERT_NE(result.error->cause(), nullptr);
    EXPECT_EQ(startOf(result.error->cause()->message(), 5), "open ");
    expectNothingLeft(result);
}

TEST_F(ExtractTest, AnArchiveThatCannotBeOpenedLeavesNoFolder) {
    const std::string valid = test::buildSimpleZip({{"a.inf", "x"}});
    for (const std::string& bytes : {std::string("not an archive"), std::string(), valid.substr(0, valid.size() - 5)}) {
        const ExtractionResult result = extract(bytes);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->message(), "打开 drivers.zip 失败: zip: not a valid zip file");
        ASSERT_NE(result.error->cause(), nullptr);
        EXPECT_EQ(result.error->cause()->message(), kZipNotValid);
        expectNothingLeft(result);
    }
}

TEST_F(ExtractTest, AFolderNamedLikeTheArchiveLeavesNoFolder) {
    ASSERT_TRUE(test::makeFoldersByPath(archivePath()).ok());
    const ExtractionResult result = extractDriversZip(archivePath(), FolderSecurity::SystemDefault);
    ASSERT_TRUE(result.error);
    const std::string open = "打开 drivers.zip 失败: open " + archivePath() + ": ";
    const std::string read = "打开 drivers.zip 失败: read " + archivePath() + ": ";
    const std::string message = result.error->message();
    EXPECT_TRUE(startOf(message, open.size()) == open || startOf(message, read.size()) == read) << message;
    expectNothingLeft(result);
}

TEST_F(ExtractTest, ATempFolderThatCannotBeMadeIsReportedWithItsPrefix) {
    const std::string missing = sandbox.at("tmp\\missing");
    test::EnvironmentOverride tmpMissing("TMP", missing);
    test::EnvironmentOverride tempMissing("TEMP", missing);
    const ExtractionResult result = extract(test::buildSimpleZip({{"a.inf", "x"}}));
    ASSERT_TRUE(result.error);
    const std::string start = "创建临时目录失败: mkdir " + missing + "\\qiv-virtio-";
    EXPECT_EQ(startOf(result.error->message(), start.size()), start) << result.error->message();
    ASSERT_NE(result.error->cause(), nullptr);
    EXPECT_EQ(startOf(result.error->cause()->message(), 6), "mkdir ");
    expectNothingLeft(result);
}

// A stop asked for before the first member writes nothing; one asked for
// while a member is copied ends the copy before the member's end and
// writes no later member. Either way the error says so and the folder,
// with what was written, is the caller's to remove.
TEST_F(ExtractTest, StopsAtTheNextStepOnceAskedTo) {
    const std::string big(1 << 20, 'b');  // several pieces of the copy buffer
    test::writeFile(archivePath(), test::buildSimpleZip({{"a/big.sys", big}, {"b/b.inf", "[Version]"}}));

    ExtractionResult atOnce = extractDriversZip(archivePath(), FolderSecurity::SystemDefault, [] { return true; });
    ASSERT_TRUE(atOnce.error);
    EXPECT_EQ(atOnce.error->message(), "extraction stopped");
    EXPECT_EQ(atOnce.filesWritten, 0);
    EXPECT_TRUE(extracted(atOnce).empty());
    const std::string stoppedFolder = folderPath(atOnce);
    atOnce.folder.reset();
    test::removeTree(stoppedFolder);

    // Once the big member's file has been made, that is, during its copy.
    const auto duringTheBigMember = [this] {
        for (const std::string& entry : test::listTree(sandbox.at("tmp"))) {
            if (entry.size() >= 7 && entry.compare(entry.size() - 7, 7, "big.sys") == 0) return true;
        }
        return false;
    };
    ExtractionResult during = extractDriversZip(archivePath(), FolderSecurity::SystemDefault, duringTheBigMember);
    ASSERT_TRUE(during.error);
    EXPECT_EQ(during.error->message(), "extraction stopped");
    EXPECT_EQ(during.filesWritten, 0);
    EXPECT_EQ(extracted(during), (List{"a/", "a/big.sys"}));
    EXPECT_LT(contentOf(during, "a/big.sys").value_or(big).size(), big.size());
}

// The volume of the temporary folder, as Windows answers for it.
struct VolumeCase {
    const char* what;
    std::optional<win::VolumeFacts> facts;  // nullopt: the folder cannot be reached
    bool administratorsOnlyStays;           // the install run's folder stays in TEMP
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.what; }

constexpr DWORD kNtfsFlags = 0x03E706FF;  // FILE_PERSISTENT_ACLS among them
constexpr DWORD kFatFlags = 0x00000206;   // case preserved, Unicode names, no access lists
constexpr ULONG kMounted = 0x00000020;    // FILE_DEVICE_IS_MOUNTED
constexpr ULONG kRemovable = 0x00000001;  // FILE_REMOVABLE_MEDIA
constexpr ULONG kRemote = 0x00000010;     // FILE_REMOTE_DEVICE

const VolumeCase kVolumeCases[] = {
    {"a local NTFS volume", win::VolumeFacts{kNtfsFlags, DRIVE_FIXED, kMounted}, true},
    {"a FAT32 stick", win::VolumeFacts{kFatFlags, DRIVE_REMOVABLE, kMounted | kRemovable}, false},
    {"an exFAT RAM disk", win::VolumeFacts{kFatFlags, DRIVE_FIXED, kMounted}, false},
    {"a mapped share", win::VolumeFacts{kNtfsFlags, DRIVE_REMOTE, kMounted | kRemote}, false},
    // A local drive letter whose TEMP leads onto a share through a link:
    // the root says fixed, the folder's own device says remote.
    {"a link onto a share", win::VolumeFacts{kNtfsFlags, DRIVE_FIXED, kMounted | kRemote}, false},
    // The drive type alone says remote (as Wine's network drives do).
    {"a drive type of remote", win::VolumeFacts{kNtfsFlags, DRIVE_REMOTE, kMounted}, false},
    {"a SUBST or mapped letter the elevated copy does not see", std::nullopt, false},
};

class ExtractVolumeTest : public ExtractTest, public ::testing::WithParamInterface<VolumeCase> {
protected:
    // The replay for the sandbox's temporary folder; any other folder
    // would be a question the decision should not ask.
    win::ReplacedFolderCalls replay{{.queryVolume = [this](const std::string& folder) -> Result<win::VolumeFacts> {
        asked.push_back(folder);
        if (!GetParam().facts) return win::osError("open", folder, ERROR_PATH_NOT_FOUND);
        return *GetParam().facts;
    }}};
    List asked;
};

// Extract only keeps the user's temporary folder, whatever its volume; the
// install run's administrators-only folder goes to the Windows folder's
// Temp where the volume cannot keep its descriptor, with the same content.
TEST_P(ExtractVolumeTest, PlacesTheAdministratorsOnlyFolderWhereItIsKept) {
    const std::string archive = test::buildSimpleZip({{"pkg/a.inf", "[Version]"}});
    test::writeFile(archivePath(), archive);

    ExtractionResult userFolder = extractDriversZip(archivePath(), FolderSecurity::SystemDefault);
    ASSERT_FALSE(userFolder.error) << userFolder.error->message();
    EXPECT_EQ(extracted(userFolder), (List{"pkg/", "pkg/a.inf"}));
    EXPECT_TRUE(asked.empty()) << "extract only asked about the volume";

    ExtractionResult installFolder = extractDriversZip(archivePath(), FolderSecurity::AdministratorsOnly);
    ASSERT_FALSE(installFolder.error) << installFolder.error->message();
    EXPECT_EQ(asked, List{sandbox.at("tmp")});
    EXPECT_EQ(installFolder.filesWritten, 1);
    const std::string parent = GetParam().administratorsOnlyStays ? sandbox.at("tmp")
                                                                  : test::environmentValue("SystemRoot") + "\\Temp";
    // As the system names the folder: Windows' temporary folder in the case
    // its name has on disk.
    const std::wstring prefix = win::toWide(parent + "\\qiv-virtio-");
    const std::wstring made = win::toWide(startOf(folderPath(installFolder), prefix.size()));
    EXPECT_EQ(CompareStringOrdinal(made.c_str(), -1, prefix.c_str(), -1, TRUE), CSTR_EQUAL)
        << folderPath(installFolder);
    EXPECT_EQ(test::listTree(folderPath(installFolder)), (List{"pkg/", "pkg/a.inf"}));

    const std::string madeFolder = folderPath(installFolder);
    installFolder.folder.reset();
    test::removeTree(madeFolder);
    EXPECT_FALSE(test::exists(madeFolder));
}

INSTANTIATE_TEST_SUITE_P(Volumes, ExtractVolumeTest, ::testing::ValuesIn(kVolumeCases));

}  // namespace
}  // namespace qiv
