// Writing below the held extraction folder: every folder on the way is
// checked by handle, nothing passes through a link, and a file goes into
// the folder that was checked even when that folder is swapped afterwards.
#include "win/guarded_folder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/path_text.hpp"
#include "support/files.hpp"
#include "support/folders_by_path.hpp"
#include "support/programs.hpp"
#include "win/file_system.hpp"
#include "win/system_error.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

using test::listTree;
using test::readFile;

const std::string kThroughALink = systemMessage(ERROR_CANT_RESOLVE_FILENAME);

// A held folder "root" and a folder "outside" in a scratch folder; links
// are host symbolic links (Wine), so these tests need Wine.
class FolderWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::makeFolder(scratch.at("root"));
        test::writeFile(scratch.at("outside/victim.inf"), "precious");
        Result<std::unique_ptr<GuardedFolder>> held = test::holdFolder(scratch.at("root"));
        ASSERT_TRUE(held.ok()) << held.error().message();
        root = std::move(*held);
        if (test::hostPath(scratch.path()).empty()) GTEST_SKIP() << "no host symbolic links outside Wine";
    }
    void TearDown() override {
        for (const std::string& link : links) test::removeHostEntry(link);
    }

    // A host link at root\RELATIVE to TARGET (relative to the link's folder).
    void plant(const std::string& relative, const std::string& target) {
        const std::string link = at(relative);
        ASSERT_TRUE(test::makeHostSymlink(link, target)) << link;
        links.push_back(link);
    }
    std::string at(const std::string& relative) const { return joinPath({root->path(), relative}); }
    std::vector<std::string> outside() const { return listTree(scratch.at("outside")); }

    test::ScratchFolder scratch;
    std::unique_ptr<GuardedFolder> root;
    std::vector<std::string> links;
};

struct LinkCase {
    const char* what;
    const char* link;     // planted below the root...
    const char* target;   // ...pointing here (relative to its folder)
    bool file;            // createFile, else makeFolders
    const char* path;     // what the writer is asked for, below the root
    const char* failing;  // the component the error names
    const char* operation;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.what; }

class LinkInTheWay : public FolderWriterTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkInTheWay, EndsTheWalkWithoutWritingOutside) {
    const LinkCase& c = GetParam();
    test::makeFolder(at("real/deeper"));
    plant(c.link, c.target);
    FolderWriter writer(*root);
    const std::vector<std::string> pieces = test::piecesOf(c.path);
    const std::string expected = std::string(c.operation) + " " + at(c.failing) + ": " + kThroughALink;
    if (c.file) {
        const Result<UniqueHandle> file = writer.createFile(pieces);
        ASSERT_FALSE(file.ok()) << c.what;
        EXPECT_EQ(file.error().message(), expected) << c.what;
    } else {
        const Status made = writer.makeFolders(pieces);
        ASSERT_FALSE(made.ok()) << c.what;
        EXPECT_EQ(made.error().message(), expected) << c.what;
    }
    EXPECT_EQ(outside(), (std::vector<std::string>{"victim.inf"})) << c.what;
    EXPECT_EQ(readFile(scratch.at("outside/victim.inf")), "precious") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkInTheWay,
    ::testing::Values(
        LinkCase{"a folder link at the top, a folder below it", "a", "../outside", false, "a\\made", "a", "mkdir"},
        LinkCase{"a folder link deeper down", "real\\deeper\\a", "../../../outside", false, "real\\deeper\\a\\b\\c",
                 "real\\deeper\\a", "mkdir"},
        LinkCase{"a folder link as the folder itself", "a", "../outside", false, "a", "a", "mkdir"},
        LinkCase{"a file below a folder link", "a", "../outside", true, "a\\evil.inf", "a", "mkdir"},
        // Wine shows a host link to a file as a plain file: only the
        // handle tells where it leads. The file behind it is not truncated.
        LinkCase{"a file link in the file's place", "real\\x.inf", "../../outside/victim.inf", true, "real\\x.inf",
                 "real\\x.inf", "open"},
        LinkCase{"a file link over the victim's name", "victim.inf", "../outside/victim.inf", true, "victim.inf",
                 "victim.inf", "open"}));

// The writer keeps the folder it reached open, shared for reading and
// writing only: nobody can rename it away through the system. A swap made
// beside the system (the host's own mv) cannot redirect the file either:
// it is created relative to the folder that was checked.
TEST_F(FolderWriterTest, AFileGoesIntoTheCheckedFolderEvenWhenItIsSwapped) {
    FolderWriter writer(*root);
    ASSERT_TRUE(writer.makeFolders(test::piecesOf("pkg")).ok());
    EXPECT_FALSE(MoveFileExW(extendedPath(at("pkg")).c_str(), extendedPath(at("pkg-moved")).c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    const std::string hostPkg = test::hostPath(at("pkg"));
    ASSERT_TRUE(test::runHostProgram("Z:\\bin\\mv", {hostPkg, hostPkg + "-moved"}));
    for (int i = 0; i < 100 && test::exists(at("pkg")); ++i) Sleep(50);
    ASSERT_FALSE(test::exists(at("pkg")));
    plant("pkg", "../outside");

    Result<UniqueHandle> file = writer.createFile(test::piecesOf("pkg\\evil.inf"));
    ASSERT_TRUE(file.ok()) << file.error().message();
    ASSERT_TRUE(writeAll(*file, at("pkg\\evil.inf"), "evil", 4).ok());
    file->reset();
    EXPECT_EQ(outside(), (std::vector<std::string>{"victim.inf"}));
    EXPECT_EQ(readFile(at("pkg-moved\\evil.inf")), "evil");
}

// An earlier member of the same name is overwritten; the names of the
// archive stay literal.
TEST_F(FolderWriterTest, TruncatesAPlainFileAndMakesMissingFolders) {
    FolderWriter writer(*root);
    for (const std::string& content : {std::string("a longer first content"), std::string("two")}) {
        Result<UniqueHandle> file = writer.createFile(test::piecesOf("new\\deep\\x.inf"));
        ASSERT_TRUE(file.ok()) << file.error().message();
        ASSERT_TRUE(writeAll(*file, at("new\\deep\\x.inf"), content.data(), content.size()).ok());
    }
    EXPECT_EQ(readFile(at("new\\deep\\x.inf")), "two");
    ASSERT_TRUE(writer.makeFolders(test::piecesOf("CON\\x. ")).ok());
    EXPECT_EQ(listTree(root->path()),
              (std::vector<std::string>{"CON/", "CON/x. /", "new/", "new/deep/", "new/deep/x.inf"}));
}

}  // namespace
}  // namespace qiv::win
