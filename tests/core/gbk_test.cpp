#include "core/gbk.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "core/utf.hpp"

namespace qiv {
namespace {

// The characters of decoded text; a byte that is not valid UTF-8 fails the
// test, since the decoder promises valid output.
std::u32string characters(std::string_view utf8) {
    std::u32string out;
    while (!utf8.empty()) {
        const DecodedCharacter c = decodeUtf8Character(utf8);
        EXPECT_TRUE(c.valid) << "invalid UTF-8 in the decoder's output";
        out.push_back(c.character);
        utf8.remove_prefix(c.length);
    }
    return out;
}

std::string bytes(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values) out.push_back(static_cast<char>(v));
    return out;
}

std::string hex(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::u32string pairCharacters(unsigned lead, unsigned trail) { return characters(decodeGbk(bytes({lead, trail}))); }

bool isTrail(unsigned byte) { return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE); }

bool isPrivateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

struct Row {
    unsigned lead;
    unsigned trail;
    char32_t character;
};

// Rows that tell one GBK mapping from its neighbours (GB2312, cp936,
// GB18030-2005 and later).
TEST(GbkDecode, TellingRows) {
    const Row rows[] = {
        {0x81, 0x40, 0x4E02},  // first position
        {0xA1, 0xA1, 0x3000}, {0xA1, 0xA4, 0x00B7}, {0xA1, 0xAA, 0x2014}, {0xA2, 0xE3, 0x20AC},
        {0xA3, 0xA0, 0x3000},  // inside a user-defined row, yet filled
        {0xB0, 0xA1, 0x554A}, {0xC4, 0xE3, 0x4F60}, {0xFE, 0x50, 0x2E81}, {0xFE, 0x9F, 0x4DAE},  // last position
    };
    for (const Row& row : rows) {
        EXPECT_EQ(pairCharacters(row.lead, row.trail), std::u32string(1, row.character))
            << std::hex << row.lead << ' ' << row.trail;
    }
}

struct EdgeCase {
    const char* what;
    std::string input;
    std::u32string output;
};

TEST(GbkDecode, EdgeCases) {
    const EdgeCase cases[] = {
        {"empty", "", U""},
        {"ASCII with CR LF", "abc\r\n", U"abc\r\n"},
        {"all of ASCII, NUL included", std::string("\0\x01\x7F", 3), std::u32string(U"\0\x01\x7F", 3)},
        {"two characters", bytes({0xC4, 0xE3, 0xB0, 0xA1}), U"\u4F60\u554A"},
        {"lone lead at the end", bytes({'a', 0xC4}), U"a\uFFFD"},
        {"lead then line feed", bytes({0xC4, 0x0A}), U"\uFFFD\n"},
        {"a lead byte can be a trail", bytes({0xC4, 0xC4}), U"\u54EA"},
        {"lead, non-trail, then a pair", bytes({0xC4, 0x30, 0xC4, 0xE3}), U"\uFFFD0\u4F60"},
        {"euro", bytes({0x80}), U"\u20AC"},
        {"80 is no lead", bytes({0x80, 0x40}), U"\u20AC@"},
        {"FF", bytes({0xFF}), U"\uFFFD"},
        {"FF is no lead", bytes({0xFF, 0xA1}), U"\uFFFD\uFFFD"},
        {"user-defined pair is one character", bytes({0xAA, 0xA1}), U"\uFFFD"},
        {"beyond the last position", bytes({0xFE, 0xA0}), U"\uFFFD"},
        {"FE FE", bytes({0xFE, 0xFE, 'z'}), U"\uFFFDz"},
        {"7F is no trail", bytes({0x81, 0x7F}), U"\uFFFD\x7F"},
        {"FF is no trail", bytes({0x81, 0xFF}), U"\uFFFD\uFFFD"},
        {"3F is no trail", bytes({0x81, 0x3F}), U"\uFFFD?"},
        {"A3 A0", bytes({0xA3, 0xA0}), U"\u3000"},
        {"trail byte alone is ASCII", bytes({0x40, 0x7E}), U"@~"},
    };
    for (const EdgeCase& c : cases) {
        EXPECT_EQ(characters(decodeGbk(c.input)), c.output) << c.what << ": " << hex(c.input);
    }
}

TEST(GbkDecode, EveryPairIsOneCharacterAndNeverPrivateUse) {
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (!isTrail(trail)) continue;
            const std::u32string got = pairCharacters(lead, trail);
            ASSERT_EQ(got.size(), 1u) << std::hex << lead << ' ' << trail;
            EXPECT_FALSE(isPrivateUse(got[0])) << std::hex << lead << ' ' << trail << " -> " << unsigned(got[0]);
            EXPECT_NE(got[0], U'\0');
        }
    }
}

TEST(GbkDecode, LeadWithoutTrailGivesReplacementAndKeepsTheNextByte) {
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned next = 0; next <= 0xFF; ++next) {
            if (isTrail(next)) continue;
            const std::u32string got = characters(decodeGbk(bytes({lead, next})));
            ASSERT_EQ(got.size(), 2u) << std::hex << lead << ' ' << next;
            EXPECT_EQ(got[0], U'\uFFFD');
            EXPECT_EQ(got[1], characters(decodeGbk(bytes({next})))[0]);
        }
    }
}

TEST(GbkDecode, UserDefinedAreasAndTheTailAreEmpty) {
    auto expectEmpty = [](unsigned lead, unsigned trail) {
        EXPECT_EQ(pairCharacters(lead, trail), U"\uFFFD") << std::hex << lead << ' ' << trail;
    };
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
        for (unsigned lead = 0xAA; lead <= 0xAF; ++lead) expectEmpty(lead, trail);
        for (unsigned lead = 0xF8; lead <= 0xFE; ++lead) expectEmpty(lead, trail);
    }
    for (unsigned lead = 0xA1; lead <= 0xA7; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xA0; ++trail) {
            if (!isTrail(trail) || (lead == 0xA3 && trail == 0xA0)) continue;
            expectEmpty(lead, trail);
        }
    }
    for (unsigned trail = 0xA0; trail <= 0xFE; ++trail) expectEmpty(0xFE, trail);
}

// The GB2312 ideographs (rows B0-F7) are all there, save the five unassigned
// positions at the end of row D7: a table shifted by one position, or a row
// left out, shows here.
TEST(GbkDecode, Gb2312IdeographsAreAllFilled) {
    char32_t previous = 0;
    for (unsigned lead = 0xB0; lead <= 0xF7; ++lead) {
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            const char32_t c = pairCharacters(lead, trail).at(0);
            if (lead == 0xD7 && trail >= 0xFA) {
                EXPECT_EQ(c, U'\uFFFD') << std::hex << lead << ' ' << trail;
                continue;
            }
            EXPECT_GE(c, 0x4E00u) << std::hex << lead << ' ' << trail;
            EXPECT_LE(c, 0x9FA5u) << std::hex << lead << ' ' << trail;
            EXPECT_NE(c, previous) << std::hex << lead << ' ' << trail;
            previous = c;
        }
    }
}

// The same report of the utility as it arrives in either encoding.
const std::string kReportUtf8 =
    "Microsoft PnP 工具\r\n\r\n正在添加驱动程序包:  netkvm.inf\r\n驱动程序包已成功添加。\r\n";
const std::string kReportGbk =
    "Microsoft PnP \xB9\xA4\xBE\xDF\r\n\r\n\xD5\xFD\xD4\xDA\xCC\xED\xBC\xD3\xC7\xFD\xB6\xAF\xB3\xCC\xD0\xF2"
    "\xB0\xFC:  netkvm.inf\r\n\xC7\xFD\xB6\xAF\xB3\xCC\xD0\xF2\xB0\xFC\xD2\xD1\xB3\xC9\xB9\xA6\xCC\xED\xBC\xD3"
    "\xA1\xA3\r\n";

struct ConsoleCase {
    const char* what;
    std::string captured;
    std::string shown;
};

TEST(DecodeConsole, TakesValidUtf8AsItIsAndDecodesEverythingElseAsGbk) {
    const ConsoleCase cases[] = {
        {"empty", "", ""},
        {"ASCII reads the same either way", "Driver package added.\r\n", "Driver package added.\r\n"},
        {"Chinese report in UTF-8", kReportUtf8, kReportUtf8},
        {"Chinese report in GBK", kReportGbk, kReportUtf8},
        {"GBK 成功", bytes({0xB3, 0xC9, 0xB9, 0xA6, '\r', '\n'}), "成功\r\n"},
        // Real GBK text that is valid UTF-8 as well: "系统" (system) is
        // CF B5 CD B3, which UTF-8 reads as U+03F5 U+0373. The price of the
        // rule, and only when nothing else in the capture is GBK.
        {"GBK 系统 alone is valid UTF-8", bytes({0xCF, 0xB5, 0xCD, 0xB3}), "ϵͳ"},
        {"GBK 系统 in a GBK report", bytes({0xCF, 0xB5, 0xCD, 0xB3}) + kReportGbk, "系统" + kReportUtf8},
        // Near misses of UTF-8 go the GBK way: "联通" starts with the
        // overlong lead C1, a surrogate, a code point past U+10FFFF, a
        // sequence cut off at the end.
        {"GBK 联通 is an overlong form", bytes({0xC1, 0xAA, 0xCD, 0xA8}), "联通"},
        {"UTF-8 report with a surrogate", kReportUtf8 + bytes({0xED, 0xA0, 0x80}),
         decodeGbk(kReportUtf8 + bytes({0xED, 0xA0, 0x80}))},
        {"past U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), decodeGbk(bytes({0xF4, 0x90, 0x80, 0x80}))},
        {"UTF-8 cut inside its last character", kReportUtf8.substr(0, kReportUtf8.size() - 3),
         decodeGbk(kReportUtf8.substr(0, kReportUtf8.size() - 3))},
        {"UTF-8 with one GBK byte pair", kReportUtf8 + bytes({0xB3, 0xC9}),
         decodeGbk(kReportUtf8 + bytes({0xB3, 0xC9}))},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok"},
    };
    for (const ConsoleCase& c : cases) {
        EXPECT_EQ(decodeConsole(c.captured), c.shown) << c.what << ": " << hex(c.captured);
    }
}

// Whatever the input, the result is valid UTF-8 text: the input itself
// when it is UTF-8, else the GBK decoding, never the raw bytes.
TEST(DecodeConsole, AlwaysGivesValidText) {
    std::mt19937 random(936);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 400; ++round) {
        std::string input;
        const int length = round % 40;
        // Every other round leans towards UTF-8-like bytes.
        for (int i = 0; i < length; ++i) {
            const int value = byte(random);
            const int utf8Like = 0x80 | (value & 0x3F) | (i % 3 == 0 ? 0x40 : 0);
            input.push_back(static_cast<char>(round % 2 == 0 ? value : utf8Like));
        }
        const std::string decoded = decodeConsole(input);
        bool valid = true;
        for (std::string_view rest = input; !rest.empty();) {
            const DecodedCharacter c = decodeUtf8Character(rest);
            valid = valid && c.valid;
            rest.remove_prefix(c.length);
        }
        EXPECT_EQ(decoded, valid ? input : decodeGbk(input)) << hex(input);
        const std::u32string text = characters(decoded);
        if (!valid) {
            for (const char32_t c : text) EXPECT_FALSE(isPrivateUse(c)) << hex(input);
            // Every byte is consumed by exactly one character: at most one
            // character per byte, at least one per two.
            EXPECT_LE(text.size(), input.size()) << hex(input);
            EXPECT_GE(text.size() * 2, input.size()) << hex(input);
        }
    }
}

}  // namespace
}  // namespace qiv
