#include "core/member_name.hpp"
#include "core/member_name_probe.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/gbk.hpp"

namespace qiv {
namespace {

// 网卡 and 磁盘 in GBK; 系统 in GBK, which is also the UTF-8 of "ϵͳ".
constexpr const char* kNetworkGbk = "\xCD\xF8\xBF\xA8";
constexpr const char* kDiskGbk = "\xB4\xC5\xC5\xCC";
constexpr const char* kSystemGbk = "\xCF\xB5\xCD\xB3";
// Shift-JIS 表 (95 5C): its trail byte is '\'; GBK reads 95 5C as 昞.
constexpr const char* kSjisTable = "\x95\x5C";
constexpr const char* kBing = "\xE6\x98\x9E";

struct NameCase {
    const char* what;
    std::string stored;
    std::optional<std::string> written;  // none: skipped
};

TEST(MemberNameToWrite, ReadsUtf8ThenGbkAndKeepsEveryOtherByteApart) {
    const NameCase cases[] = {
        {"ASCII stays", "NetKVM/w10/amd64/netkvm.inf", "NetKVM/w10/amd64/netkvm.inf"},
        {"UTF-8 stays", "\xE7\xBD\x91\xE5\x8D\xA1/netkvm.inf", "网卡/netkvm.inf"},
        {"a GBK folder", std::string(kNetworkGbk) + "/netkvm.inf", "网卡/netkvm.inf"},
        {"another GBK folder", std::string(kDiskGbk) + "/netkvm.inf", "磁盘/netkvm.inf"},
        {"a GBK file name", std::string("drv/") + kDiskGbk + ".inf", "drv/磁盘.inf"},
        {"GBK that is also UTF-8 stays UTF-8", std::string(kSystemGbk) + ".inf", "ϵͳ.inf"},
        {"A1 A1 is the ideographic space",
         "a\xA1\xA1"
         "b.inf",
         "a\xE3\x80\x80"
         "b.inf"},
        // A trail byte '\' is part of the character: one file, not a folder.
        {"a trail byte '\\' joins its lead", std::string(kSjisTable) + "x.inf", std::string(kBing) + "x.inf"},
        {"stored, '\\' and a separator are an empty piece", std::string(kSjisTable) + "\\x.inf", std::nullopt},
        // The stored bytes split into "95" and ".": both fine there; written,
        // the piece ends in a dot.
        {"written, the piece ends in a dot", std::string("drv") + kSjisTable + "./x.inf", std::nullopt},
        // Stored, the name ends with a separator; written, it does not.
        {"stored, an empty last piece", std::string("drv/") + kSjisTable, std::nullopt},
        {"stored, a climb out", std::string(kSjisTable) + "\\..\\x.inf", std::nullopt},
        {"a device name ahead of a trail byte stays apart", std::string("AUX") + kSjisTable + ".inf",
         std::string("AUX") + kBing + ".inf"},
        // Neither UTF-8 nor GBK: each byte GBK cannot read becomes U+F700
        // plus the byte.
        {"FF", "drv\xFF/x.inf", "drv\xEF\x9F\xBF/x.inf"},
        {"80 alone is no euro sign", "drv\x80/x.inf", "drv\xEF\x9E\x80/x.inf"},
        {"a lead byte before a separator", std::string(kNetworkGbk, 3) + "/x.inf", "网\xEF\x9E\xBF/x.inf"},
        {"a lead byte at the end", std::string("x.inf/") + std::string(kDiskGbk, 3), "x.inf/磁\xEF\x9F\x85"},
        {"A3 A0 reads as two bytes", "a\xA3\xA0.inf", "a\xEF\x9E\xA3\xEF\x9E\xA0.inf"},
        {"an unassigned pair (user-defined area)", "\xAA\xA1.inf", "\xEF\x9E\xAA\xEF\x9E\xA1.inf"},
        {"a lead byte before a byte that is no trail",
         "\x81!"
         "a",
         "\xEF\x9E\x81!"
         "a"},
        // Of the characters that no Win32 name holds only '|' can be a GBK
        // trail byte: within the character it is none of them.
        {"a trail byte '|' joins its lead", "\x96|.inf", "東.inf"},
        {"a '|' of its own is skipped", "drv\xFF/a|b.inf", std::nullopt},
        {"a lead byte before '|' that it cannot take", "\xFF|.inf", std::nullopt},
        {"a control character after a lead byte is skipped",
         "\x81\x1F"
         "a",
         std::nullopt},
        {"a wildcard in a GBK name is skipped", std::string(kNetworkGbk) + "/*.inf", std::nullopt},
        {"Latin-1 that GBK cannot read", "caf\xE9.inf", "caf\xEF\x9F\xA9.inf"},
        {"the byte characters are no device names", "COM\xB9.inf", "COM\xEF\x9E\xB9.inf"},
        {"the stored checks still apply", "../\xFF.inf", std::nullopt},
        {"... and the written ones", "\xFF/CON .inf", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(memberNameToWrite(c.stored), c.written) << c.what;
    }
}

// The pieces a member is written at: split at either separator as the
// written name is, "." pieces left out, joined by '\'; a trail byte '\'
// stays in its character.
TEST(MemberPathToWrite, SplitsTheWrittenNameAndLeavesOutDotPieces) {
    struct PiecesCase {
        std::string stored;
        std::optional<std::string> pieces;
    };
    const PiecesCase cases[] = {
        {"NetKVM/w10/amd64/netkvm.inf", "NetKVM\\w10\\amd64\\netkvm.inf"},
        {"drv\\x.inf", "drv\\x.inf"},
        {"./drv/./x.inf", "drv\\x.inf"},
        {std::string(kNetworkGbk) + "/netkvm.inf", "网卡\\netkvm.inf"},
        {std::string(kSjisTable) + "x.inf", std::string(kBing) + "x.inf"},
        {"x.inf", "x.inf"},
        {".", ""},
        {"./.\\.", ""},
        {"drv/", std::nullopt},
        {"../x.inf", std::nullopt},
        {"", std::nullopt},
    };
    for (const PiecesCase& c : cases) {
        const std::optional<MemberPath> path = memberPathToWrite(c.stored, static_cast<std::size_t>(-1));
        ASSERT_EQ(path.has_value(), c.pieces.has_value()) << c.stored;
        if (!path) continue;
        EXPECT_EQ(path->pieces, *c.pieces) << c.stored;
        EXPECT_FALSE(path->beyondRoom) << c.stored;
    }
}

// The room counts UTF-16 units, each piece its length and a separator;
// a name that passes it ends at the piece that passes, and only that far
// is it decoded and checked.
TEST(MemberPathToWrite, EndsAtThePieceThatPassesTheRoom) {
    struct RoomCase {
        const char* what;
        std::string stored;
        std::size_t room;
        std::string pieces;
        bool beyondRoom;
        bool lastPiecePasses;
    };
    const std::string grinning = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
    const RoomCase cases[] = {
        {"exactly the room", "ab/cd", 6, "ab\\cd", false, false},
        {"one more, at the last piece", "ab/cd", 5, "ab\\cd", true, true},
        {"at a folder on the way", "ab/cd", 2, "ab", true, false},
        {"only dot pieces after it", "ab/cd/./.", 5, "ab\\cd", true, true},
        {"dot pieces take nothing", "././ab", 3, "ab", false, false},
        {"a GBK character is one unit", std::string(kNetworkGbk) + "/x", 5, "网卡\\x", false, false},
        {"a GBK name passes", std::string(kNetworkGbk) + "/x", 4, "网卡\\x", true, true},
        {"a character beyond U+FFFF is two", grinning, 3, grinning, false, false},
        {"and passes two", grinning, 2, grinning, true, true},
        {"what lies past the piece is not checked", "ab/c?d", 2, "ab", true, false},
    };
    for (const RoomCase& c : cases) {
        const std::optional<MemberPath> path = memberPathToWrite(c.stored, c.room);
        ASSERT_TRUE(path.has_value()) << c.what;
        EXPECT_EQ(path->pieces, c.pieces) << c.what;
        EXPECT_EQ(path->beyondRoom, c.beyondRoom) << c.what;
        EXPECT_EQ(path->lastPiecePasses, c.lastPiecePasses) << c.what;
    }
    // Within the room, the characters are checked as always.
    EXPECT_FALSE(memberPathToWrite("ab/c?d", 100).has_value());
}

// Stored names that differ in one byte, or in their encoding only, are
// written apart; a UTF-8 and a GBK spelling of one name meet.
TEST(WrittenMemberName, DifferentStoredNamesAreWrittenApart) {
    const std::string names[] = {
        std::string(kNetworkGbk) + "/netkvm.inf",
        std::string(kDiskGbk) + "/netkvm.inf",
        "drv\xFF/x.inf",
        "drv\xFE/x.inf",
        "drv\x80/x.inf",
        "drv\x81/x.inf",
        "a\xA1\xA1",
        "a\xA3\xA0",
        std::string(kSjisTable) + "x",
        std::string(kSjisTable) + "\\x",
        "\xE6\x98\x9E"
        "\xFF",
        "\x95\\\xFF",
        std::string(kSystemGbk),
        "\xCF\xB5\xCD\xB3\xFF",
    };
    std::set<std::string> written;
    for (const std::string& name : names) written.insert(writtenMemberName(name));
    EXPECT_EQ(written.size(), std::size(names));
    EXPECT_EQ(writtenMemberName(kNetworkGbk), writtenMemberName("网卡"));
}

// The GBK reader of names gives every character one sequence, and none of
// them is ASCII or private use, where the bytes' characters lie.
TEST(DecodeGbkCharacter, EveryCharacterHasOneSequence) {
    std::set<char32_t> seen;
    std::size_t pairs = 0;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const DecodedCharacter decoded = decodeGbkCharacter(pair);
            if (!decoded.valid) {
                EXPECT_EQ(decoded.length, 1u);
                continue;
            }
            ASSERT_EQ(decoded.length, 2u) << std::hex << lead << ' ' << trail;
            EXPECT_GE(decoded.character, 0x80u);
            EXPECT_FALSE(decoded.character >= 0xE000 && decoded.character <= 0xF8FF);
            EXPECT_TRUE(seen.insert(decoded.character).second) << std::hex << lead << ' ' << trail;
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, 21872u);  // the table's positions, less A3 A0
    EXPECT_FALSE(decodeGbkCharacter("\x80").valid);
    EXPECT_FALSE(decodeGbkCharacter("\x81").valid);
    EXPECT_EQ(decodeGbkCharacter("\\").character, U'\\');
}

}  // namespace
}  // namespace qiv
