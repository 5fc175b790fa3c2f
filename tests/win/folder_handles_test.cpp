// The decision on what a handle opened as itself says: Windows shows a
// link opened as itself by its reparse point attribute, which Wine never
// does (it opens a host link as its target, which the name shows).
#include "win/folder_handles.hpp"

#include <gtest/gtest.h>

namespace qiv::win {
namespace {

struct EntryCase {
    const char* what;
    DWORD attributes;
    const wchar_t* name;  // what the handle says
    bool realFolder;
    bool plainFile;
};

TEST(OpenedEntry, IsWalkedOrDeletedOnlyAsAFolderOrFileInItsPlace) {
    const std::wstring expected = childFinalPath(L"\\Users\\x\\Temp\\qiv-virtio-7", L"pkg");
    ASSERT_EQ(expected, L"\\Users\\x\\Temp\\qiv-virtio-7\\pkg");
    const EntryCase cases[] = {
        {"a folder in its place", FILE_ATTRIBUTE_DIRECTORY, L"\\Users\\x\\Temp\\qiv-virtio-7\\pkg", true, false},
        {"names compare without case", FILE_ATTRIBUTE_DIRECTORY, L"\\USERS\\X\\temp\\QIV-VIRTIO-7\\Pkg", true, false},
        {"a file in its place", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY,
         L"\\Users\\x\\Temp\\qiv-virtio-7\\pkg", false, true},
        // Windows: a symbolic link or junction opened as itself.
        {"a folder link", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT,
         L"\\Users\\x\\Temp\\qiv-virtio-7\\pkg", false, false},
        {"a file link", FILE_ATTRIBUTE_REPARSE_POINT, L"\\Users\\x\\Temp\\qiv-virtio-7\\pkg", false, false},
        // Wine: a host link opened as its target.
        {"a folder elsewhere", FILE_ATTRIBUTE_DIRECTORY, L"\\Users\\x\\Documents", false, false},
        {"a file elsewhere", FILE_ATTRIBUTE_ARCHIVE, L"\\Users\\x\\Documents\\pkg", false, false},
        {"a longer name", FILE_ATTRIBUTE_DIRECTORY, L"\\Users\\x\\Temp\\qiv-virtio-7\\pkg2", false, false},
        {"the folder above", FILE_ATTRIBUTE_DIRECTORY, L"\\Users\\x\\Temp\\qiv-virtio-7", false, false},
        // A file system that names an entry relative to its folder only.
        {"a relative name", FILE_ATTRIBUTE_DIRECTORY, L"pkg", true, false},
        {"another relative name", FILE_ATTRIBUTE_DIRECTORY, L"other", false, false},
    };
    for (const EntryCase& c : cases) {
        const OpenedEntry entry{c.attributes, c.name};
        EXPECT_EQ(isRealFolderAt(entry, expected), c.realFolder) << c.what;
        EXPECT_EQ(isPlainFileAt(entry, expected), c.plainFile) << c.what;
    }
}

TEST(ChildFinalPath, AddsOneSeparator) {
    EXPECT_EQ(childFinalPath(L"\\", L"x"), L"\\x");
    EXPECT_EQ(childFinalPath(L"\\a", L"x"), L"\\a\\x");
    EXPECT_EQ(childFinalPath(L"\\a\\", L"x"), L"\\a\\x");
}

}  // namespace
}  // namespace qiv::win
