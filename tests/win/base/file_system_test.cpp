#include "win/base/file_system.hpp"

#include <gtest/gtest.h>

#include "core/zip_reader.hpp"
#include "support/files.hpp"
#include "support/folders_by_path.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"

namespace qiv::win {
namespace {

using test::listTree;
using test::readFile;
using test::ScratchFolder;
using test::writeFile;

std::string startOf(const std::string& text, std::size_t length) { return text.substr(0, length); }

TEST(ExtendedPath, ResolvesAgainstTheCurrentDirectory) {
    ScratchFolder scratch;
    std::wstring previous(32768, L'\0');
    previous.resize(GetCurrentDirectoryW(static_cast<DWORD>(previous.size()), previous.data()));
    ASSERT_TRUE(SetCurrentDirectoryW(toWide(scratch.path()).c_str()));
    EXPECT_EQ(fromWide(extendedPath("a/./b\\..\\c")), "\\\\?\\" + scratch.path() + "\\a\\c");
    EXPECT_EQ(fromWide(extendedPath("C:\\x\\y")), "\\\\?\\C:\\x\\y");
    SetCurrentDirectoryW(previous.c_str());
}

// The \\?\ form hands the system the whole path: folders and files
// beyond 260 characters are made, written and found through it.
TEST(ExtendedPath, ReachesBeyond260Characters) {
    ScratchFolder scratch;
    std::string deep = scratch.path();
    while (deep.size() < 320) {
        deep += "\\long-folder-name";
        ASSERT_TRUE(CreateDirectoryW(extendedPath(deep).c_str(), nullptr)) << deep << ": " << GetLastError();
    }
    const std::string path = deep + "\\x.inf";
    UniqueHandle file(
        CreateFileW(extendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid()) << GetLastError();
    ASSERT_TRUE(test::writeAll(file, path, "deep", 4).ok());
    file.reset();
    EXPECT_TRUE(pathExists(path));
    EXPECT_EQ(readFile(path), "deep");
}

TEST(FolderSearchPattern, AddsOneSeparatorBeforeTheWildcard) {
    EXPECT_EQ(fromWide(test::folderSearchPattern("C:\\")), "\\\\?\\C:\\*");
    EXPECT_EQ(fromWide(test::folderSearchPattern("C:\\x\\")), "\\\\?\\C:\\x\\*");
    EXPECT_EQ(fromWide(test::folderSearchPattern("\\\\server\\share")), "\\\\?\\UNC\\server\\share\\*");
}

TEST(PathExists, IsTrueForAnyKindOfEntry) {
    ScratchFolder scratch;
    writeFile(scratch.at("file.txt"), "x");
    ASSERT_TRUE(test::makeFoldersByPath(scratch.at("folder")).ok());
    EXPECT_TRUE(pathExists(scratch.at("file.txt")));
    EXPECT_TRUE(pathExists(scratch.at("folder")));
    EXPECT_TRUE(pathExists(scratch.path() + "\\folder\\"));
    EXPECT_FALSE(pathExists(scratch.at("missing")));
    EXPECT_FALSE(pathExists(scratch.at("file.txt\\below")));
    EXPECT_FALSE(pathExists(scratch.at("file.txt") + std::string(1, '\0') + "x"));
    EXPECT_FALSE(pathExists(""));  // never the current folder
}

TEST(FileCreationByPath, CreatesTruncatesAndWrites) {
    ScratchFolder scratch;
    const std::string path = scratch.at("x.inf");
    writeFile(path, "a longer first content");
    writeFile(path, "second");
    EXPECT_EQ(readFile(path), "second");
    // Not read-only: writable again at once.
    Result<UniqueHandle> again = test::createFileByPath(path);
    ASSERT_TRUE(again.ok());
    std::string big(3 * 1024 * 1024 + 17, 'z');
    ASSERT_TRUE(test::writeAll(*again, path, big.data(), big.size()).ok());
    again->reset();
    EXPECT_EQ(readFile(path), big);
}

TEST(FileCreationByPath, ReportsOpenWithTheProgramsPath) {
    ScratchFolder scratch;
    ASSERT_TRUE(test::makeFoldersByPath(scratch.at("folder")).ok());
    for (const std::string& path : {scratch.at("folder"), scratch.at("missing\\x.inf")}) {
        const Result<UniqueHandle> file = test::createFileByPath(path);
        ASSERT_FALSE(file.ok()) << path;
        EXPECT_EQ(startOf(file.error().message(), path.size() + 7), "open " + path + ": ");
    }
}

TEST(FileSystem, TakesNamesLiterally) {
    // Without the literal form the system would trim trailing dots and
    // spaces (".. " would climb out) and open devices for CON and NUL.inf.
    ScratchFolder scratch;
    for (const char* name : {"CON", "NUL.inf", "aux", "x.inf.", "x ", ".. \\x.inf", "...\\y.inf", "com1.txt"}) {
        writeFile(scratch.at(name), name);
        EXPECT_EQ(readFile(scratch.at(name)), name);
    }
    EXPECT_EQ(listTree(scratch.path()), (std::vector<std::string>{".. /", ".. /x.inf", ".../", ".../y.inf", "CON",
                                                                  "NUL.inf", "aux", "com1.txt", "x ", "x.inf."}));
}

}  // namespace
}  // namespace qiv::win
