// The folder writer keeps the folders it has made or entered held, up to
// its budget, and then lets go of the one needed furthest ahead, else the
// one used longest ago, of those that hold no other held folder: a held
// folder cannot be renamed away (Wine enforces sharing on folders too),
// one it has let go of can. What each order of members costs is in
// tests/core/held_folders_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/folders_by_path.hpp"
#include "win/base/file_system.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/guarded_folder.hpp"

namespace qiv::win {
namespace {

using test::ScratchFolder;

// Renames a folder and back; the error code of a refused rename.
DWORD renameAndBack(const std::string& from, const std::string& to) {
    if (!MoveFileExW(extendedPath(from).c_str(), extendedPath(to).c_str(), 0)) return GetLastError();
    EXPECT_TRUE(MoveFileExW(extendedPath(to).c_str(), extendedPath(from).c_str(), 0));
    return ERROR_SUCCESS;
}

// The i-th of the many folders that spend the budget, below the root.
std::string siblingBelow(std::size_t i) { return "s\\f" + std::to_string(i); }

TEST(HeldFolders, StayHeldUpToTheBudgetAndTheOldestEndsOfChainsAreLetGo) {
    ScratchFolder scratch;
    Result<std::unique_ptr<GuardedFolder>> guarded = test::holdFolder(scratch.path());
    ASSERT_TRUE(guarded.ok()) << guarded.error().message();
    FolderWriter writer = (*guarded)->writer();
    for (const char* file : {"a\\b\\x.inf", "a\\c\\d\\y.inf", "a\\c\\z.inf"}) {
        Result<UniqueHandle> made = writer.createFile(test::piecesOf(file));
        ASSERT_TRUE(made.ok()) << made.error().message();
    }
    for (const char* folder : {"a", "a\\b", "a\\c", "a\\c\\d"}) {
        EXPECT_EQ(renameAndBack(scratch.at(folder), scratch.at("moved")), static_cast<DWORD>(ERROR_SHARING_VIOLATION))
            << folder;
    }

    // Five folders more than the budget: the ends of the first chains go
    // first (a\b, then a\c\d, then a\c and a, which hold no other held
    // folder by then), then the oldest of the new ones.
    const auto sibling = [&](std::size_t i) { return scratch.at(siblingBelow(i)); };
    for (std::size_t i = 0; i < FolderWriter::kHeldFolderBudget; ++i) {
        ASSERT_TRUE(writer.makeFolders(test::piecesOf(siblingBelow(i))).ok()) << i;
    }
    for (const std::string& folder : {scratch.at("a\\b"), scratch.at("a\\c\\d"), sibling(0)}) {
        EXPECT_EQ(renameAndBack(folder, scratch.at("moved")), static_cast<DWORD>(ERROR_SUCCESS)) << folder;
    }
    for (const std::string& folder : {scratch.at("s"), sibling(1), sibling(FolderWriter::kHeldFolderBudget - 1)}) {
        EXPECT_EQ(renameAndBack(folder, scratch.at("moved")), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << folder;
    }

    // A folder let go of is opened and checked again when it is needed.
    Result<UniqueHandle> again = writer.createFile(test::piecesOf("a\\c\\d\\y.inf"));
    ASSERT_TRUE(again.ok()) << again.error().message();
    again->reset();
    EXPECT_EQ(test::readFile(scratch.at("a\\c\\d\\y.inf")), "");
    EXPECT_EQ(renameAndBack(scratch.at("a\\c\\d"), scratch.at("moved")), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

// The member list known in advance: the folder needed again stays held
// while the budget is spent, and the ones needed no more go, the oldest
// first (without the list, p\a would go first).
TEST(HeldFolders, TheFolderNeededAgainStaysHeld) {
    ScratchFolder scratch;
    Result<std::unique_ptr<GuardedFolder>> guarded = test::holdFolder(scratch.path());
    ASSERT_TRUE(guarded.ok()) << guarded.error().message();
    const auto sibling = [&](std::size_t i) { return scratch.at(siblingBelow(i)); };
    std::vector<std::string> steps{"p\\a", "p\\b"};
    for (std::size_t i = 0; i < FolderWriter::kHeldFolderBudget; ++i) steps.push_back(siblingBelow(i));
    steps.push_back("p\\a");
    FolderWriter writer = (*guarded)->writer(
        FolderNeeds(steps.size(), [&](std::size_t step) -> std::string_view { return steps[step]; }));
    for (std::size_t step = 0; step + 1 < steps.size(); ++step) {
        writer.startStep(step);
        ASSERT_TRUE(writer.makeFolders(test::piecesOf(steps[step])).ok()) << step;
    }
    // Four more than the budget: p, p\a, p\b, s and the siblings.
    for (const std::string& folder : {scratch.at("p\\b"), sibling(0), sibling(2)}) {
        EXPECT_EQ(renameAndBack(folder, scratch.at("moved")), static_cast<DWORD>(ERROR_SUCCESS)) << folder;
    }
    for (const std::string& folder :
         {scratch.at("p\\a"), scratch.at("p"), sibling(3), sibling(FolderWriter::kHeldFolderBudget - 1)}) {
        EXPECT_EQ(renameAndBack(folder, scratch.at("moved")), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << folder;
    }
    writer.startStep(steps.size() - 1);
    EXPECT_TRUE(writer.makeFolders(test::piecesOf(steps.back())).ok());
}

}  // namespace
}  // namespace qiv::win
