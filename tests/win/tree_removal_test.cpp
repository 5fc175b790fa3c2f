// Removal of a tree by handle: a folder swapped for a link after it was
// listed is not entered, and a file that another program holds for a
// moment does not keep the tree from going.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/path_text.hpp"
#include "support/files.hpp"
#include "support/programs.hpp"
#include "win/file_system.hpp"
#include "win/handle.hpp"
#include "win/tree_removal.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

using test::listTree;
using test::readFile;
using test::ScratchFolder;
using test::writeFile;

struct SwapCase {
    const char* what;
    const char* listedFolder;  // below the tree: once this one is listed...
    const char* swapped;       // (with '/') ...this folder is replaced by a link outside
    const char* target;        // the link's target, relative to its folder
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.what; }

class SwapAfterListing : public ::testing::TestWithParam<SwapCase> {};

// The swap happens where an attacker would make it: after the removal has
// listed the parent, before it opens the entry. The removal meets the link
// as a link and never lists or deletes through it.
TEST_P(SwapAfterListing, IsNotEntered) {
    const SwapCase& c = GetParam();
    ScratchFolder scratch;
    writeFile(scratch.at("outside/precious.inf"), "keep me");
    writeFile(scratch.at("outside/sub/deeper.sys"), "keep me too");
    const std::string tree = scratch.at("tree");
    writeFile(tree + "\\a\\sub\\x.inf", "x");
    writeFile(tree + "\\a\\y.inf", "y");
    writeFile(tree + "\\top.inf", "t");
    const std::string outsideHost = test::hostPath(scratch.at("outside"));
    if (outsideHost.empty()) GTEST_SKIP() << "no host symbolic links outside Wine";

    const std::string listedFolder = joinPath({tree, c.listedFolder});
    const std::string swapped = joinPath({tree, c.swapped});
    std::vector<std::string> listed;
    bool madeLink = false;
    TreeRemovalCalls calls;
    calls.afterListing = [&](std::string_view folder) {
        listed.emplace_back(folder);
        if (folder != listedFolder || madeLink) return;
        test::removeTree(swapped);
        madeLink = test::makeHostSymlink(swapped, c.target);
    };
    EXPECT_EQ(removeTreeWith(tree, calls), TreeRemoval::somethingLeft);
    ASSERT_TRUE(madeLink) << c.what;

    EXPECT_EQ(readFile(scratch.at("outside/precious.inf")), "keep me") << c.what;
    EXPECT_EQ(readFile(scratch.at("outside/sub/deeper.sys")), "keep me too") << c.what;
    for (const std::string& folder : listed) {
        EXPECT_NE(folder.rfind(swapped, 0), 0u) << c.what << ": listed through the link: " << folder;
    }
    // Everything else went; Wine can remove a host link only through it,
    // so there the link and the folders above it stay.
    const std::vector<std::string> left = listTree(tree);
    for (const std::string& entry : left) {
        EXPECT_EQ(std::string(c.swapped).rfind(entry.substr(0, entry.size() - 1), 0), 0u)
            << c.what << ": left behind: " << entry;
    }
    test::removeHostEntry(swapped);
}

INSTANTIATE_TEST_SUITE_P(Table, SwapAfterListing,
                         ::testing::Values(SwapCase{"a subfolder of the root", "", "a", "../outside"},
                                           SwapCase{"a folder two levels down", "a", "a/sub", "../../outside"}));

// A test tool that holds a file open without delete sharing until told to
// let go, as a virus scanner may for a moment.
class HeldFile {
public:
    HeldFile(const std::string& file, const ScratchFolder& work)
        : ready_(work.at("ready")), release_(work.at("release")) {
        const std::wstring tool = toWide(test::testTool("file_holder"));
        std::wstring commandLine = L"file_holder \"" + toWide(file) + L"\" \"" + toWide(ready_) + L"\" \"" +
                                   toWide(release_) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        EXPECT_TRUE(CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                                   nullptr, nullptr, &startup, &started));
        process_ = ProcessHandles(started);
        for (int i = 0; i < 6000 && !test::exists(ready_); ++i) Sleep(10);
        EXPECT_TRUE(test::exists(ready_)) << "the holder did not take the file";
    }
    ~HeldFile() { release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Lets go of the file and waits until the holder has ended.
    void release() {
        if (released_) return;
        released_ = true;
        writeFile(release_, "go");
        WaitForSingleObject(process_.process(), 30000);
    }

private:
    std::string ready_;
    std::string release_;
    ProcessHandles process_;
    bool released_ = false;
};

TEST(RemoveTree, TriesAgainWhileAnotherProgramHoldsAFileForAMoment) {
    ScratchFolder scratch;
    ScratchFolder work;
    const std::string tree = scratch.at("tree");
    writeFile(tree + "\\pkg\\held.sys", "scanned");
    writeFile(tree + "\\pkg\\other.inf", "o");
    writeFile(tree + "\\top.inf", "t");
    HeldFile held(tree + "\\pkg\\held.sys", work);
    // A plain delete fails now; the removal meets that and waits.
    EXPECT_FALSE(DeleteFileW(extendedPath(tree + "\\pkg\\held.sys").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    std::thread letGo([&] {
        Sleep(300);
        held.release();
    });
    removeTree(tree);
    letGo.join();
    EXPECT_FALSE(pathExists(tree));
    EXPECT_TRUE(listTree(scratch.path()).empty());
}

TEST(RemoveTree, GivesUpOnAFileHeldThroughoutAndRemovesTheRest) {
    ScratchFolder scratch;
    ScratchFolder work;
    const std::string tree = scratch.at("tree");
    writeFile(tree + "\\pkg\\held.sys", "scanned");
    writeFile(tree + "\\pkg\\other.inf", "o");
    writeFile(tree + "\\more\\x.cat", "x");
    HeldFile held(tree + "\\pkg\\held.sys", work);
    removeTree(tree);  // returns: best effort
    EXPECT_EQ(listTree(tree), (std::vector<std::string>{"pkg/", "pkg/held.sys"}));
    held.release();
    removeTree(tree);
    EXPECT_FALSE(pathExists(tree));
}

}  // namespace
}  // namespace qiv::win
