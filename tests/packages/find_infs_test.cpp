#include "packages/find_infs.hpp"

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/folders_by_path.hpp"
#include "win/base/file_system.hpp"

namespace qiv {
namespace {

using test::ScratchFolder;
using test::writeFile;

using List = std::vector<std::string>;

struct WalkCase {
    const char* what;
    List files;  // relative, '/'; a trailing '/' makes an empty folder
    // Compared as a whole, so order and repeats count; written with '\', unlike files.
    List expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WalkCase.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.what; }

void makeTree(const ScratchFolder& scratch, const List& files) {
    for (const std::string& file : files) {
        // The trailing '/' decides, not the ending: "pkg.inf/" becomes a folder. The empty test
        // comes first because back() is undefined on an empty string.
        if (!file.empty() && file.back() == '/') {
            ASSERT_TRUE(test::makeFoldersByPath(scratch.at(file)).ok()) << file;
        } else {
            // writeFile makes the parent folders itself, so the names may come in any order.
            writeFile(scratch.at(file), "; " + file);
        }
    }
}

class WalkOrderTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkOrderTest, ListsInWalkOrder) {
    const WalkCase& c = GetParam();
    ScratchFolder scratch;
    makeTree(scratch, c.files);
    EXPECT_EQ(findInfs(scratch.path()), c.expected) << c.what;
    // A root written with a trailing separator gives the same list.
    EXPECT_EQ(findInfs(scratch.path() + "\\"), c.expected) << c.what;
}

// Siblings compare by their own names, not by whole paths. In the first case "a" begins "a.inf",
// so folder a is walked first and a\x.inf precedes a.inf; sorting finished paths would reverse
// them, as '.' (0x2E) is below '\' (0x5C).
INSTANTIATE_TEST_SUITE_P(
    Table, WalkOrderTest,
    ::testing::Values(
        WalkCase{"a folder's whole tree comes before its next sibling",
                 {"NetDrv/netdrv.inf", "Readme.txt", "a/x.inf", "a.inf", "mem/mem.inf"},
                 {"NetDrv\\netdrv.inf", "a\\x.inf", "a.inf", "mem\\mem.inf"}},
        WalkCase{"upper case sorts before lower case", {"alpha/a.inf", "Zeta/z.inf"}, {"Zeta\\z.inf", "alpha\\a.inf"}},
        WalkCase{"a folder's own name is never tested",
                 {"drivers.inf/inner.inf", "drivers.inf/readme.txt", "pkg.inf/", "other.inf/notes"},
                 {"drivers.inf\\inner.inf"}},
        WalkCase{"only a last element ending in .inf, in ASCII case, matches",
                 {"x.inf.bak", "x.inf.", "x.infx", "inf", "X.InF", ".inf", "a.b.Inf", "NETDRV.INF", "x.ìnf"},
                 {".inf", "NETDRV.INF", "X.InF", "a.b.Inf"}},
        WalkCase{"depth first, pre-order",
                 {"a/b/c/d.inf", "a/b.inf", "a/b/c.inf", "a/b/a.inf", "a/a/z.inf"},
                 {"a\\a\\z.inf", "a\\b\\a.inf", "a\\b\\c\\d.inf", "a\\b\\c.inf", "a\\b.inf"}},
        WalkCase{"a name that begins a longer one sorts first; bytes, not letters",
                 {"ab.inf", "a b.inf", "a.inf", "a-b.inf", "a_b.inf"},
                 {"a b.inf", "a-b.inf", "a.inf", "a_b.inf", "ab.inf"}},
        // UTF-16 order would put the supplementary character first.
        WalkCase{"names compare in UTF-8",
                 {"\xF0\x9F\x98\x80.inf", "\xEF\xBC\xA1.inf", "z.inf", "\xC3\xA9.inf", "中文/驱动.inf"},
                 {"z.inf", "\xC3\xA9.inf", "中文\\驱动.inf", "\xEF\xBC\xA1.inf", "\xF0\x9F\x98\x80.inf"}},
        WalkCase{"nothing to find", {"empty/", "deep/er/", "readme.txt"}, {}},
        WalkCase{"names the system would trim stay as they are",
                 {"x. /a.inf", "CON.inf", "y.inf ", "nul/z.inf"},
                 {"CON.inf", "nul\\z.inf", "x. \\a.inf"}}));

TEST(FindInfs, AMissingRootGivesNothing) {
    ScratchFolder scratch;
    EXPECT_TRUE(findInfs(scratch.at("missing")).empty());
    EXPECT_TRUE(findInfs(scratch.at("missing\\")).empty());
}

TEST(FindInfs, ARootThatIsAFileListsItselfAsDot) {
    ScratchFolder scratch;
    writeFile(scratch.at("Setup.INF"), "x");
    writeFile(scratch.at("readme.txt"), "x");
    // With a file as root, its own name is tested, and its path relative to itself is ".".
    EXPECT_EQ(findInfs(scratch.at("Setup.INF")), (List{"."}));
    EXPECT_TRUE(findInfs(scratch.at("readme.txt")).empty());
}

TEST(FindInfs, PathsAreRelativeToTheRootAsWritten) {
    ScratchFolder scratch;
    writeFile(scratch.at("pkg/a.inf"), "x");
    // The dots lead back to the scratch folder, so the result starts at pkg and shows no trace of
    // them.
    EXPECT_EQ(findInfs(scratch.path() + "\\pkg\\..\\."), (List{"pkg\\a.inf"}));
    EXPECT_EQ(findInfs(scratch.path() + "/pkg"), (List{"a.inf"}));
}

TEST(FindInfs, KeepsGoingBeyond260Characters) {
    ScratchFolder scratch;
    // Starts at 1 character and grows by 14 a round: 295 after 21 rounds, 309 after 22. Each name
    // stays short; only the whole path is long.
    std::string relative = "d";
    while (relative.size() < 300) relative += "/deeper-folder";
    writeFile(scratch.at(relative + "/deep.inf"), "x");
    writeFile(scratch.at("z.inf"), "x");
    std::string expected = relative + "/deep.inf";
    for (char& c : expected) {
        if (c == '/') c = '\\';
    }
    EXPECT_EQ(findInfs(scratch.path()), (List{expected, "z.inf"}));
}

// Wine cannot make Windows links; a host symbolic link shows there as a
// folder with a reparse tag of 0, which the walk must not follow either.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(scratch.at("target/inside.inf"), "x");
        writeFile(scratch.at("target/sub/deeper.inf"), "x");
        writeFile(scratch.at("root/own.inf"), "x");
        writeFile(scratch.at("target.inf"), "x");
        // Each target is relative to the folder of its link, hence "../" inside root only. The
        // first failure ends the chain and leaves linked false.
        linked = test::makeHostSymlink(scratch.at("root/link"), "../target") &&
                 test::makeHostSymlink(scratch.at("root/linked.inf"), "../target") &&
                 test::makeHostSymlink(scratch.at("root/file-link.inf"), "../target.inf") &&
                 test::makeHostSymlink(scratch.at("rootlink"), "target");
    }
    // Runs before the scratch member is destroyed, so the links are gone when its tree is removed.
    void TearDown() override {
        for (const char* link : {"root/link", "root/linked.inf", "root/file-link.inf", "rootlink"}) {
            test::removeHostEntry(scratch.at(link));
        }
    }
    ScratchFolder scratch;
    bool linked = false;
};

// Following either folder link would add paths such as link\inside.inf; "link" itself lacks the
// ending and is left out.
TEST_F(LinkTest, LinksToFoldersAreNotFollowed) {
    if (!linked) GTEST_SKIP() << "no host symbolic link could be made";
    // The link named like a package is listed itself; a link to a file
    // looks like the file.
    EXPECT_EQ(findInfs(scratch.at("root")), (List{"file-link.inf", "linked.inf", "own.inf"}));
}

TEST_F(LinkTest, ARootLinkIsFollowedOnlyWithATrailingSeparator) {
    if (!linked) GTEST_SKIP() << "no host symbolic link could be made";
    // Without the separator the path names the link itself, which is not walked and does not end
    // in .inf.
    EXPECT_TRUE(findInfs(scratch.at("rootlink")).empty());
    EXPECT_EQ(findInfs(scratch.at("rootlink") + "\\"), (List{"inside.inf", "sub\\deeper.inf"}));
}

}  // namespace
}  // namespace qiv
