#include "win/base/folder_listing.hpp"

#include <gtest/gtest.h>

#include "core/names.hpp"
#include "support/files.hpp"
#include "win/base/file_system.hpp"
#include "win/base/wide.hpp"

namespace qiv::win {
namespace {

using test::ScratchFolder;
using test::summary;
using test::writeFile;

TEST(ListFolder, ListsEveryEntryExceptTheDotsAndNothingForAFolderItCannotList) {
    ScratchFolder scratch;
    writeFile(scratch.at("a.inf"), "x");
    writeFile(scratch.at("x. "), "x");
    writeFile(scratch.at("sub/inner.inf"), "x");
    const std::vector<std::pair<std::string, bool>> expected{{"a.inf", false}, {"sub", true}, {"x. ", false}};
    EXPECT_EQ(summary(listFolder(extendedPath(scratch.path()))), expected);
    EXPECT_EQ(summary(listFolder(extendedPath(scratch.path()) + L"\\")), expected);
    EXPECT_TRUE(listFolder(extendedPath(scratch.at("missing"))).entries().empty());
    EXPECT_TRUE(listFolder(extendedPath(scratch.at("a.inf"))).entries().empty());
    EXPECT_TRUE(listFolder(extendedPath(scratch.path()) + std::wstring(1, L'\0') + L"x").entries().empty());
}

TEST(ChildPath, AddsOneBackslash) {
    EXPECT_EQ(childPath(L"\\\\?\\C:\\", L"x"), L"\\\\?\\C:\\x");
    EXPECT_EQ(childPath(L"\\\\?\\C:\\a", L"x"), L"\\\\?\\C:\\a\\x");
}

TEST(ExamineWalkStart, TellsFoldersFilesLinksAndNothing) {
    ScratchFolder scratch;
    writeFile(scratch.at("folder/a.inf"), "x");
    writeFile(scratch.at("file.inf"), "x");
    EXPECT_EQ(examineWalkStart(extendedPath(scratch.at("folder")), AtLink::lookAt), WalkStart::folder);
    EXPECT_EQ(examineWalkStart(extendedPath(scratch.at("file.inf")), AtLink::follow), WalkStart::other);
    EXPECT_EQ(examineWalkStart(extendedPath(scratch.at("missing")), AtLink::follow), WalkStart::missing);
    if (!test::makeHostSymlink(scratch.at("link"), "folder")) GTEST_SKIP() << "no host symbolic link";
    EXPECT_EQ(examineWalkStart(extendedPath(scratch.at("link")), AtLink::lookAt), WalkStart::other);
    EXPECT_EQ(examineWalkStart(extendedPath(scratch.at("link")), AtLink::follow), WalkStart::folder);
    ASSERT_TRUE(entryOf(extendedPath(scratch.at("link"))).has_value());
    const std::optional<PathEntry> link = entryOf(extendedPath(scratch.at("link")));
    EXPECT_FALSE(isWalkableFolder(link->attributes, link->reparseTag));
    test::removeHostEntry(scratch.at("link"));
}

}  // namespace
}  // namespace qiv::win
