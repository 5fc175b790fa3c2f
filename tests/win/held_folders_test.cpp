// The folder writer holds the folders on the way to the last one it
// reached, and only those: a held folder cannot be renamed away (Wine
// enforces sharing on folders too), one it has let go of can.
#include <gtest/gtest.h>

#include "support/files.hpp"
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

TEST(HeldFolders, AreTheFoldersOnTheWayToTheLastOneReached) {
    ScratchFolder scratch;
    Result<std::unique_ptr<GuardedFolder>> guarded = GuardedFolder::hold(scratch.path());
    ASSERT_TRUE(guarded.ok()) << guarded.error().message();
    FolderWriter writer(**guarded);
    for (const char* file : {"a\\b\\x.inf", "a\\c\\d\\y.inf", "a\\c\\z.inf"}) {
        Result<UniqueHandle> made = writer.createFile(scratch.at(file));
        ASSERT_TRUE(made.ok()) << made.error().message();
    }
    EXPECT_EQ(renameAndBack(scratch.at("a"), scratch.at("moved")), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(renameAndBack(scratch.at("a\\c"), scratch.at("a\\moved")), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(renameAndBack(scratch.at("a\\b"), scratch.at("a\\moved")), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(renameAndBack(scratch.at("a\\c\\d"), scratch.at("a\\c\\moved")), static_cast<DWORD>(ERROR_SUCCESS));

    // A folder let go of is opened and checked again when it is needed.
    ASSERT_TRUE(writer.makeDirectories(scratch.at("a\\b")).ok());
    EXPECT_EQ(renameAndBack(scratch.at("a\\b"), scratch.at("a\\moved")), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(renameAndBack(scratch.at("a\\c"), scratch.at("a\\moved")), static_cast<DWORD>(ERROR_SUCCESS));
    Result<UniqueHandle> again = writer.createFile(scratch.at("a\\c\\d\\y.inf"));
    ASSERT_TRUE(again.ok()) << again.error().message();
    again->reset();
    EXPECT_EQ(test::readFile(scratch.at("a\\c\\d\\y.inf")), "");
}

}  // namespace
}  // namespace qiv::win
