// Writing below the held extraction folder: every folder on the way is
// checked by handle, nothing passes through a link, and a file goes into
// the folder that was checked even when that folder is swapped afterwards.
#include "win/extraction_folder/guarded_folder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/member_name.hpp"
#include "support/case_names.hpp"
#include "support/files.hpp"
#include "support/folders_by_path.hpp"
#include "support/link_replays.hpp"
#include "support/planted_trees.hpp"
#include "support/programs.hpp"
#include "support/volume_replays.hpp"
#include "win/base/file_system.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/folder_calls_probe.hpp"

namespace qiv::win {
namespace {

using test::readFile;

const std::string kThroughALink = systemMessage(ERROR_CANT_RESOLVE_FILENAME);

// A tree planted from lines (planted_trees.hpp), its root held as the
// program holds the folder it made; links are host symbolic links (Wine),
// so these tests need Wine.
class FolderWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        Result<std::unique_ptr<GuardedFolder>> held = test::holdFolder(tree.root());
        ASSERT_TRUE(held.ok()) << held.error().message();
        root = std::move(*held);
        if (!tree.linksCanBePlanted()) GTEST_SKIP() << "no host symbolic links outside Wine";
    }

    test::PlantedTree tree;
    std::unique_ptr<GuardedFolder> root;  // let go of before the tree goes
};

// What the writer is asked for, and how it fails.
struct Refusal {
    bool file;            // createFile, else makeFolders
    const char* path;     // what the writer is asked for, below the root
    const char* failing;  // the entry the error names
    const char* operation;
};

struct PlantedCase {
    const char* what;
    const char* planted;  // a line of the tree, beside "real/deeper/"
    Refusal refused;
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.what; }

// The writer, asked for `c.path`, fails on `c.failing` as met through a
// link, and nothing outside the tree changes; `what` names the case.
void expectRefused(const GuardedFolder& root, const test::PlantedTree& tree, const Refusal& c, const char* what) {
    FolderWriter writer = root.writer();
    const std::string pieces = test::piecesOf(c.path);
    const std::string expected = std::string(c.operation) + " " + tree.at(c.failing) + ": " + kThroughALink;
    if (c.file) {
        const Result<UniqueHandle> file = writer.createFile(pieces);
        ASSERT_FALSE(file.ok()) << what;
        EXPECT_EQ(file.error().message(), expected) << what;
    } else {
        const Status made = writer.makeFolders(pieces);
        ASSERT_FALSE(made.ok()) << what;
        EXPECT_EQ(made.error().message(), expected) << what;
    }
    EXPECT_TRUE(tree.outsideUnchanged()) << what;
}

class PlantedInTheWay : public FolderWriterTest, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedInTheWay, EndsTheWalkWithoutWritingOutside) {
    const PlantedCase& c = GetParam();
    ASSERT_TRUE(tree.plant("real/deeper/"));
    ASSERT_TRUE(tree.plant(c.planted));
    expectRefused(*root, tree, c.refused, c.what);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlantedInTheWay,
    ::testing::Values(
        PlantedCase{"a folder link at the top, a folder below it", "a -> outside", {false, "a/made", "a", "mkdir"}},
        PlantedCase{"a folder link deeper down",
                    "real/deeper/a -> outside",
                    {false, "real/deeper/a/b/c", "real/deeper/a", "mkdir"}},
        PlantedCase{"a folder link as the folder itself", "a -> outside", {false, "a", "a", "mkdir"}},
        PlantedCase{"a file below a folder link", "a -> outside", {true, "a/evil.inf", "a", "mkdir"}},
        // Wine shows a host link to a file as a plain file: only the
        // handle tells where it leads. The file behind it is not truncated.
        PlantedCase{"a file link in the file's place",
                    "real/x.inf -> outside/victim.inf",
                    {true, "real/x.inf", "real/x.inf", "open"}},
        PlantedCase{"a file link over the victim's name",
                    "victim.inf -> outside/victim.inf",
                    {true, "victim.inf", "victim.inf", "open"}},
        // A second name of a file outside: the file has more names than
        // the one it is opened by, and is not truncated either.
        PlantedCase{"a hard link to the victim in the file's place",
                    "real/x.inf => outside/victim.inf",
                    {true, "real/x.inf", "real/x.inf", "open"}}));

struct WindowsLinkCase {
    const char* what;
    test::WindowsLink link;
    const char* planted;  // where the link is, beside "real/deeper/"
    const char* target;   // below the scratch folder
    Refusal refused;
};

void PrintTo(const WindowsLinkCase& c, std::ostream* os) { *os << c.what; }

// The same with links that Windows keeps, replayed (link_replays.hpp): the
// writer opens each as itself, never its target, and stops there.
class WindowsLinkInTheWay : public ::testing::TestWithParam<WindowsLinkCase> {};

TEST_P(WindowsLinkInTheWay, EndsTheWalkWithoutFollowingIt) {
    const WindowsLinkCase& c = GetParam();
    test::PlantedTree tree({"real/deeper/"});
    Result<std::unique_ptr<GuardedFolder>> held = test::holdFolder(tree.root());
    ASSERT_TRUE(held.ok()) << held.error().message();
    test::ReplayedLinks links(tree);
    ASSERT_TRUE(links.plant(c.planted, c.link, c.target));
    {
        const ReplacedFolderCalls replaced(links.calls());
        expectRefused(**held, tree, c.refused, c.what);
    }
    EXPECT_EQ(links.followed(), std::vector<std::string>{}) << "followed to the link's target";
}

constexpr auto kJunction = test::WindowsLink::junction;
constexpr auto kFolderSymlink = test::WindowsLink::directorySymbolicLink;
constexpr auto kFileSymlink = test::WindowsLink::fileSymbolicLink;

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsLinkInTheWay,
    ::testing::Values(
        WindowsLinkCase{
            "a junction at the top, a folder below it", kJunction, "a", "outside", {false, "a/made", "a", "mkdir"}},
        WindowsLinkCase{"a directory symbolic link deeper down",
                        kFolderSymlink,
                        "real/deeper/a",
                        "outside",
                        {false, "real/deeper/a/b/c", "real/deeper/a", "mkdir"}},
        WindowsLinkCase{"a junction as the folder itself", kJunction, "a", "outside", {false, "a", "a", "mkdir"}},
        WindowsLinkCase{"a file below a junction", kJunction, "a", "outside", {true, "a/evil.inf", "a", "mkdir"}},
        WindowsLinkCase{"a file symbolic link where the file goes",
                        kFileSymlink,
                        "real/x.inf",
                        "outside/victim.inf",
                        {true, "real/x.inf", "real/x.inf", "open"}}),
    test::caseName<WindowsLinkCase>);

// The writer keeps the folder it reached open, shared for reading and
// writing only: nobody can rename it away through the system. A swap made
// beside the system (the host's own mv) cannot redirect the file either:
// it is created relative to the folder that was checked.
TEST_F(FolderWriterTest, AFileGoesIntoTheCheckedFolderEvenWhenItIsSwapped) {
    FolderWriter writer = root->writer();
    ASSERT_TRUE(writer.makeFolders(test::piecesOf("pkg")).ok());
    EXPECT_FALSE(MoveFileExW(extendedPath(tree.at("pkg")).c_str(), extendedPath(tree.at("pkg-moved")).c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    const std::string hostPkg = test::hostPath(tree.at("pkg"));
    ASSERT_TRUE(test::runHostProgram("Z:\\bin\\mv", {hostPkg, hostPkg + "-moved"}));
    for (int i = 0; i < 100 && test::exists(tree.at("pkg")); ++i) Sleep(50);
    ASSERT_FALSE(test::exists(tree.at("pkg")));
    ASSERT_TRUE(tree.plant("pkg -> outside"));

    Result<UniqueHandle> file = writer.createFile(test::piecesOf("pkg/evil.inf"));
    ASSERT_TRUE(file.ok()) << file.error().message();
    ASSERT_TRUE(test::writeAll(*file, tree.at("pkg/evil.inf"), "evil", 4).ok());
    file->reset();
    EXPECT_TRUE(tree.outsideUnchanged());
    EXPECT_EQ(readFile(tree.at("pkg-moved/evil.inf")), "evil");
}

// An earlier member of the same name is overwritten; the names of the
// archive stay literal.
TEST_F(FolderWriterTest, TruncatesAPlainFileAndMakesMissingFolders) {
    FolderWriter writer = root->writer();
    for (const std::string& content : {std::string("a longer first content"), std::string("two")}) {
        Result<UniqueHandle> file = writer.createFile(test::piecesOf("new/deep/x.inf"));
        ASSERT_TRUE(file.ok()) << file.error().message();
        ASSERT_TRUE(test::writeAll(*file, tree.at("new/deep/x.inf"), content.data(), content.size()).ok());
    }
    EXPECT_EQ(readFile(tree.at("new/deep/x.inf")), "two");
    ASSERT_TRUE(writer.makeFolders(test::piecesOf("CON/x. ")).ok());
    EXPECT_EQ(tree.left(), (std::vector<std::string>{"CON/", "CON/x. /", "new/", "new/deep/", "new/deep/x.inf"}));
}

// Pieces of `letter`s below a folder that take exactly `units` of a made
// name, each piece its length and a separator: folders of 100 characters,
// and a last piece of what is left.
std::string piecesTaking(std::size_t units, char letter) {
    std::string pieces;
    for (; units > 2 * 101; units -= 101) pieces += std::string(100, letter) + "\\";
    return pieces + std::string(units - 1, letter);
}

// The longest made name counts from the folder's own name as the system
// gives it, whatever its length: a file and a folder whose made names are
// exactly kLongestMadeName are written (and the system names them so), and
// one more character is refused, by the plan and by the writer, before
// any folder on its way is made.
TEST(LongestMadeName, IsWrittenExactlyAndOneMoreIsRefusedBeforeAnyFolder) {
    test::ScratchFolder scratch;
    for (const bool file : {true, false}) {
        const std::string folder = scratch.at(file ? "for a file" : "for a folder");
        test::makeFolder(folder);
        Result<std::unique_ptr<GuardedFolder>> held = test::holdFolder(folder);
        ASSERT_TRUE(held.ok()) << held.error().message();
        const std::size_t room = (*held)->roomBelowRoot();
        ASSERT_EQ(room, kLongestMadeName - test::systemName(folder).size());
        FolderWriter writer = (*held)->writer();

        const std::string exact = piecesTaking(room, 'a');
        const std::optional<MemberPath> planned = memberPathToWrite(exact, room);
        ASSERT_TRUE(planned.has_value());
        EXPECT_FALSE(planned->beyondRoom);
        if (file) {
            Result<UniqueHandle> made = writer.createFile(exact);
            ASSERT_TRUE(made.ok()) << made.error().message();
        } else {
            ASSERT_TRUE(writer.makeFolders(exact).ok());
        }
        EXPECT_EQ(test::systemName(folder + "\\" + exact).size(), kLongestMadeName);

        const std::vector<std::string> before = test::listTree(folder);
        const std::string oneMore = piecesTaking(room + 1, 'b');
        const std::optional<MemberPath> refused = memberPathToWrite(oneMore, room);
        ASSERT_TRUE(refused.has_value());
        EXPECT_TRUE(refused->beyondRoom);
        EXPECT_TRUE(refused->lastPiecePasses);
        const std::string expected = std::string(file ? "open " : "mkdir ") + folder + "\\" + oneMore + ": " +
                                     systemMessage(ERROR_FILENAME_EXCED_RANGE);
        if (file) {
            const Result<UniqueHandle> made = writer.createFile(oneMore);
            ASSERT_FALSE(made.ok());
            EXPECT_EQ(made.error().message(), expected);
            EXPECT_EQ(writer.makeFolderOf(oneMore).error().message(), expected);
        } else {
            const Status made = writer.makeFolders(oneMore);
            ASSERT_FALSE(made.ok());
            EXPECT_EQ(made.error().message(), expected);
        }
        EXPECT_EQ(test::listTree(folder), before);
    }
}

}  // namespace
}  // namespace qiv::win
