#include "core/names.hpp"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(IsInfName, LooksOnlyAtTheLastSuffix) {
    for (const char* name : {"storage.inf", "NETDRV.INF", "a.b.Inf", ".inf", "X.InF", "dir/x.inf", "a\\b\\c.inf",
                             "dir.inf\\x.inf"}) {
        EXPECT_TRUE(isInfName(name)) << name;
    }
    for (const char* name : {"x.inf.bak", "x.inf.", "inf", "x.infx", "pkg.inf\\readme", "pkg.inf/", "x.in",
                             "", "x.\xC4\xB1nf", "xinf"}) {
        EXPECT_FALSE(isInfName(name)) << name;
    }
}

struct FolderCase {
    const char* name;
    std::uint8_t host;
    std::uint32_t attributes;
    bool folder;
};

TEST(IsFolderMember, ReadsTheAttributesByHost) {
    const FolderCase cases[] = {
        {"a/", 10, 0, true},
        {"x.inf/", 0, 0, true},
        {"x.inf", 0, 0x10, true},
        {"x.inf", 11, 0x10, true},
        {"x.inf", 14, 0x10, true},
        {"x.inf", 10, 0x10, false},  // host 10 has no folder mark
        {"x.inf", 0, 0x20, false},
        {"x.inf", 3, 0x41ED0000, true},   // drwxr-xr-x
        {"x.inf", 19, 0x41ED0000, true},
        {"x.inf", 3, 0x81A40000, false},  // -rw-r--r--
        {"x.inf", 3, 0xA1FF0000, false},  // symbolic link
        {"x.inf", 3, 0x10, false},        // MS-DOS bit means nothing for Unix hosts
        {"x.inf", 10, 0x41ED0000, false},
        {"a\\", 0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isFolderMember(c.name, c.host, c.attributes), c.folder)
            << c.name << " host " << int(c.host) << " attributes " << std::hex << c.attributes;
    }
}

TEST(ZipEntrySafe, RejectsEveryNameThatCouldLeaveTheFolder) {
    for (const char* name : {"x.inf", "drv/x.inf", "drv\\x.inf", "./x.inf", "drv/./x.inf", "a..b", "...",
                             "..x/y", "x..", "a/.. /x.inf", "CON", "NUL.inf"}) {
        EXPECT_TRUE(zipEntrySafe(name)) << name;
    }
    for (const char* name : {"", "../evil.inf", "a/../../evil.inf", "..\\evil.inf", "a\\..\\..\\evil.inf", "..",
                             "a/..", "C:evil.inf", "C:/evil.inf", "c:\\evil.inf", "/evil.inf", "\\evil.inf",
                             "//server/share/x.inf", "\\\\?\\C:\\x.inf", "a//b.inf", "drv/", "a\\", "1:x"}) {
        EXPECT_FALSE(zipEntrySafe(name)) << name;
    }
}

struct WalkCase {
    std::uint32_t attributes;
    std::uint32_t tag;
    bool walkable;
};

TEST(IsWalkableFolder, NeverFollowsLinks) {
    const WalkCase cases[] = {
        {0x10, 0, true},                 // plain folder
        {0x30, 0, true},                 // folder, archive bit
        {0x20, 0, false},                // file
        {0x410, 0, false},               // reparse tag 0: how Wine shows a host symbolic link
        {0x410, 0xA000000C, false},      // IO_REPARSE_TAG_SYMLINK
        {0x410, 0xA0000003, false},      // IO_REPARSE_TAG_MOUNT_POINT (junction)
        {0x410, 0x9000001A, true},       // cloud files placeholder: not a name surrogate
        {0x410, 0x80000013, true},       // deduplicated
        {0x420, 0xA000000C, false},      // a file link is no folder either
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isWalkableFolder(c.attributes, c.tag), c.walkable)
            << std::hex << c.attributes << " tag " << c.tag;
    }
}

}  // namespace
}  // namespace qiv
