// Writing below the held extraction folder: every folder on the way is
// checked by handle, nothing passes through a link, and a file goes into
// the folder that was checked even when that folder is swapped afterwards.
#include "win/extraction_folder/guarded_folder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/case_names.hpp"
#include "support/files.hpp"
#include "support/folders_by_path.hpp"
#include "support/link_replays.hpp"
#include "support/planted_trees.hpp"
#include "support/programs.hpp"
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
    ASSERT_TRUE(writeAll(*file, tree.at("pkg/evil.inf"), "evil", 4).ok());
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
        ASSERT_TRUE(writeAll(*file, tree.at("new/deep/x.inf"), content.data(), content.size()).ok());
    }
    EXPECT_EQ(readFile(tree.at("new/deep/x.inf")), "two");
    ASSERT_TRUE(writer.makeFolders(test::piecesOf("CON/x. ")).ok());
    EXPECT_EQ(tree.left(), (std::vector<std::string>{"CON/", "CON/x. /", "new/", "new/deep/", "new/deep/x.inf"}));
}

}  // namespace
}  // namespace qiv::win
