// The folder writer keeps the folders it has made or entered held, up to
// its budget, and lets go of the one used longest ago that holds no other
// held folder: a held folder cannot be renamed away (Wine enforces sharing
// on folders too), one it has let go of can.
#include <gtest/gtest.h>

#include <string>

#include "support/files.hpp"
#include "support/folders_by_path.hpp"
#include "win/file_system.hpp"
#include "win/guarded_folder.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

using test::ScratchFolder;

// Renames a folder and back; the error code of a refused rename.
DWORD renameAndBack(const std::string& from, const std::string& to) {
    if (!MoveFileExW(extendedPath(from).c_str(), extendedPath(to).c_str(), 0)) return GetLastError();
    EXPECT_TRUE(MoveFileExW(extendedPath(to).c_str(), extendedPath(from).c_str(), 0));
    return ERROR_SUCCESS;
}

TEST(HeldFolders, StayHeldUpToTheBudgetAndTheOldestEndsOfChainsAreLetGo) {
    ScratchFolder scratch;
    Result<std::unique_ptr<GuardedFolder>> guarded = test::holdFolder(scratch.path());
    ASSERT_TRUE(guarded.ok()) << guarded.error().message();
    FolderWriter writer(**guarded);
    for (const char* file : {"a\\b\\x.inf", "a\\c\\d\\y.inf", "a\\c\\z.inf"}) {
        Result<UniqueHandle> made = writer.createFile(scratch.at(file));
        ASSERT_TRUE(made.ok()) << made.error().message();
    }
    for (const char* folder : {"a", "a\\b", "a\\c", "a\\c\\d"}) {
        EXPECT_EQ(renameAndBack(scratch.at(folder), scratch.at("moved")), static_cast<DWORD>(ERROR_SHARING_VIOLATION))
            << folder;
    }

    // Five folders more than the budget: the ends of the first chains go
    // first (a\b, then a\c\d, then a\c and a, which hold no other held
    // folder by then), then the oldest of the new ones.
    const auto sibling = [&](std::size_t i) { return scratch.at("s\\f" + std::to_string(i)); };
    for (std::size_t i = 0; i < FolderWriter::kHeldFolderBudget; ++i) {
        ASSERT_TRUE(writer.makeFolders(sibling(i)).ok()) << i;
    }
    for (const std::string& folder : {scratch.at("a\\b"), scratch.at("a\\c\\d"), sibling(0)}) {
        EXPECT_EQ(renameAndBack(folder, scratch.at("moved")), static_cast<DWORD>(ERROR_SUCCESS)) << folder;
    }
    for (const std::string& folder : {scratch.at("s"), sibling(1), sibling(FolderWriter::kHeldFolderBudget - 1)}) {
        EXPECT_EQ(renameAndBack(folder, scratch.at("moved")), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << folder;
    }

    // A folder let go of is opened and checked again when it is needed.
    Result<UniqueHandle> again = writer.createFile(scratch.at("a\\c\\d\\y.inf"));
    ASSERT_TRUE(again.ok()) << again.error().message();
    again->reset();
    EXPECT_EQ(test::readFile(scratch.at("a\\c\\d\\y.inf")), "");
    EXPECT_EQ(renameAndBack(scratch.at("a\\c\\d"), scratch.at("moved")), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

}  // namespace
}  // namespace qiv::win
