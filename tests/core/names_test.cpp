#include "core/names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qiv {
namespace {

TEST(IsInfName, LooksOnlyAtTheLastSuffix) {
    for (const char* name :
         {"storage.inf", "NETDRV.INF", "a.b.Inf", ".inf", "X.InF", "dir/x.inf", "a\\b\\c.inf", "dir.inf\\x.inf"}) {
        EXPECT_TRUE(isInfName(name)) << name;
    }
    for (const char* name :
         {"x.inf.bak", "x.inf.", "inf", "x.infx", "pkg.inf\\readme", "pkg.inf/", "x.in", "", "x.\xC4\xB1nf", "xinf"}) {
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
        {"x.inf", 3, 0x41ED0000, true},  // drwxr-xr-x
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
    for (const char* name : {"x.inf", "drv/x.inf", "drv\\x.inf", "./x.inf", "drv/./x.inf", "a..b", "..x/y", ".inf",
                             "a/.hidden/x.inf", "x y.inf", " x.inf"}) {
        EXPECT_TRUE(zipEntrySafe(name)) << name;
    }
    for (const char* name : {"", "../evil.inf", "a/../../evil.inf", "..\\evil.inf", "a\\..\\..\\evil.inf", "..", "a/..",
                             "C:evil.inf", "C:/evil.inf", "c:\\evil.inf", "/evil.inf", "\\evil.inf",
                             "//server/share/x.inf", "\\\\?\\C:\\x.inf", "a//b.inf", "drv/", "a\\", "1:x"}) {
        EXPECT_FALSE(zipEntrySafe(name)) << name;
    }
}

// Names that the system's ordinary paths cannot reach: extraction writes
// through literal paths, and neither the file manager nor the Plug and Play
// utility could open or delete what it made.
TEST(ZipEntrySafe, RejectsNamesThatOrdinaryPathsCannotReach) {
    for (const char* name : {
             // near misses of device names
             "CONSOLE.inf",
             "xcon",
             "con_x.inf",
             "CONIN",
             "CONOUT",
             "CON$",
             "CONIN$x",
             "a.con",
             "x/d.nul/y.inf",
             "COM0",
             "COM10",
             "LPT0.inf",
             "lpt10.sys",
             "COM1x.inf",
             "COM",
             "LPT",
             "AUXILIARY.sys",
             "nul-driver/x.inf",
             "LPT\xC2\xB9"
             "0",
             "COM\xC2\xB9\xC2\xB9",
             "COM\xE2\x81\xB4",
             "COM\xC2\xB0",
             "LPT\xC2",
             "-CON",
             // a space inside a device name makes another name
             "CO N.inf",
             "COM 1.inf",
             // near misses of the other rules
             ".x",
             "x .inf",
             "x. y",
             "x.inf .bak",
             "a.b/c.d",
             "./x",
             "x/./y",
             "drv/.",
             "x\xEF\xBC\x9A.inf",
         }) {
        EXPECT_TRUE(zipEntrySafe(name)) << name;
    }
    for (const char* name : {
             // device names, in any case and with any extension
             "CON",
             "con",
             "Con.inf",
             "PRN",
             "prn.txt",
             "AUX",
             "aux.inf",
             "NUL",
             "NUL.inf",
             "nul.tar.gz",
             "COM1",
             "com9.sys",
             "Com5.inf",
             "LPT1",
             "lpt9.inf",
             "CONIN$",
             "conin$.txt",
             "CONOUT$",
             "ConOut$.inf",
             "COM\xC2\xB9",
             "com\xC2\xB2.inf",
             "COM\xC2\xB3",
             "LPT\xC2\xB9",
             "lpt\xC2\xB2",
             "LPT\xC2\xB3.inf",
             // followed by spaces before the extension, as Win32 paths read them
             "AUX .inf",
             "COM1 .inf",
             "nul .inf",
             "CON .inf",
             "con  .tar.gz",
             "drv/lpt1 .d/x.inf",
             // in any piece, not only the last
             "con/x.inf",
             "drv/AUX/x.inf",
             "drv\\nul.d\\x.inf",
             "lpt1.dir/x.inf",
             // a colon anywhere: streams and drive-like pieces
             "drv/a:b.inf",
             "a:b",
             ":x",
             "x:",
             "x.inf:stream",
             "drv/c:/x.inf",
             "a/b:",
             // a trailing dot or space, in any piece
             "x.inf.",
             "x ",
             "x.inf ",
             "x.inf. ",
             "drv./x.inf",
             "drv /x.inf",
             "...",
             "x..",
             "a/.. /x.inf",
             "a/... /y.inf",
             ". /x.inf",
             "COM1.",
             "./x /.",
         }) {
        EXPECT_FALSE(zipEntrySafe(name)) << name;
    }
    // Only letters have a second case: '$' - 32 is the control character
    // 0x04, which names no device (the whole check refuses it as a
    // control character).
    for (const char* name : {"CONOUT\x04", "conin\x04.inf"}) {
        EXPECT_TRUE(zipEntryPiecesSafe(name)) << name;
        EXPECT_FALSE(zipEntrySafe(name)) << name;
    }
}

// Names with a character that no Win32 name holds: the system refuses
// to make them, so they are skipped like the rest. Only the whole check
// looks at the characters; the pieces' check, which the stored bytes of a
// name that is not UTF-8 go through, passes them.
TEST(ZipEntrySafe, RejectsEveryCharacterThatNoWin32NameHolds) {
    std::vector<std::string> refused = {"docs/read?me.txt", "a|b.inf", "x*.inf", "<x>.inf", "a>b", "say\"hi\".txt",
                                        "tab\tname.inf", "drv/\x01.sys", "x.inf\x1F", std::string("nul\0byte.inf", 12),
                                        std::string("\0", 1), "d?/x.inf",
                                        // GBK 東 (96 7C): as bytes, a '|'
                                        "\x96|.inf"};
    for (int c = 1; c < 32; ++c) refused.push_back("pkg/a" + std::string(1, static_cast<char>(c)) + "b.inf");
    for (const std::string& name : refused) {
        EXPECT_FALSE(zipEntrySafe(name)) << ::testing::PrintToString(name);
        EXPECT_TRUE(zipEntryPiecesSafe(name)) << ::testing::PrintToString(name);
    }
    EXPECT_FALSE(zipEntrySafe("drv/a:b.inf"));
    EXPECT_FALSE(zipEntryPiecesSafe("drv/a:b.inf"));  // a stream: the pieces' own rule
    // Near misses: the neighbours of the characters in ASCII, DEL, and what
    // looks like them beyond ASCII (fullwidth '?', '|', '*', '<', '"' and
    // ':'; U+2215 DIVISION SLASH).
    for (const char* name :
         {" x.inf", "!#$%&'()+,-;=@[]^_`{}~.inf",
          "a\x7F"
          "b.inf",
          "\xEF\xBC\x9F.inf", "\xEF\xBD\x9C.inf", "\xEF\xBC\x8A.inf", "\xEF\xBC\x9C.inf", "\xEF\xBC\x82.inf",
          "a\xE2\x88\x95"
          "b.inf",
          "x\xEF\xBC\x9A.inf"}) {
        EXPECT_TRUE(zipEntrySafe(name)) << name;
    }
}

struct WalkCase {
    std::uint32_t attributes;
    std::uint32_t tag;
    bool walkable;
};

TEST(IsWalkableFolder, NeverFollowsLinks) {
    const WalkCase cases[] = {
        {0x10, 0, true},             // plain folder
        {0x30, 0, true},             // folder, archive bit
        {0x20, 0, false},            // file
        {0x410, 0, false},           // reparse tag 0: how Wine shows a host symbolic link
        {0x410, 0xA000000C, false},  // IO_REPARSE_TAG_SYMLINK
        {0x410, 0xA0000003, false},  // IO_REPARSE_TAG_MOUNT_POINT (junction)
        {0x410, 0x9000001A, true},   // cloud files placeholder: not a name surrogate
        {0x410, 0x80000013, true},   // deduplicated
        {0x420, 0xA000000C, false},  // a file link is no folder either
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isWalkableFolder(c.attributes, c.tag), c.walkable) << std::hex << c.attributes << " tag " << c.tag;
    }
}

}  // namespace
}  // namespace qiv
