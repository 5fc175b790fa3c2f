// The GBK decoder against the system's own code page 936, pair by pair.
// The two may differ only where the decoder's rules say so; each such
// rule is named below, and anything else counts as a fault.
#include "core/gbk.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/utf.hpp"
#include "win/base/windows.hpp"

namespace qiv {
namespace {

constexpr std::size_t kTableSize = 23845;

bool isPrivateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

bool userDefined(unsigned lead, unsigned trail) {
    if ((lead >= 0xAA && lead <= 0xAF) || (lead >= 0xF8 && lead <= 0xFE)) return trail >= 0xA1;
    return lead >= 0xA1 && lead <= 0xA7 && trail <= 0xA0 && !(lead == 0xA3 && trail == 0xA0);
}

// Where GB18030 gives standard characters (the euro sign, a letter,
// ideographic description characters, radicals and ideographs of row FE)
// and the system's code page still has private-use ones.
bool gb18030Addition(unsigned lead, unsigned trail) {
    return (lead == 0xA2 && trail == 0xE3) || (lead == 0xA8 && trail == 0xBF) ||
           (lead == 0xA9 && trail >= 0x89 && trail <= 0x95) || (lead == 0xFE && trail >= 0x50 && trail <= 0x9F);
}

std::size_t position(unsigned lead, unsigned trail) {
    return (lead - 0x81) * 190 + (trail <= 0x7E ? trail - 0x40 : trail - 0x41);
}

// The system's result: the characters, or none when it rejects the bytes.
std::u32string systemDecode(const std::string& bytes) {
    std::array<wchar_t, 8> wide{};
    const int length = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                           wide.data(), static_cast<int>(wide.size()));
    std::u32string out;
    for (int i = 0; i < length; ++i) out.push_back(static_cast<char16_t>(wide[i]));
    return out;
}

std::u32string decoderDecode(const std::string& bytes) {
    std::u32string out;
    const std::string utf8 = decodeGbk(bytes);
    std::string_view rest = utf8;
    while (!rest.empty()) {
        const DecodedCharacter c = decodeUtf8Character(rest);
        out.push_back(c.character);
        rest.remove_prefix(c.length);
    }
    return out;
}

enum class Rule {
    Same,                   // the same one character
    BothUnassigned,         // the system rejects the pair, the decoder gives U+FFFD
    IdeographicSpaceA3A0,   // A3 A0 gives U+3000 by the decoder's own rule
    BeyondTheTable,         // position 23845 or more: U+FFFD
    UserDefinedArea,        // the system's private-use character (or none): U+FFFD
    PrivateUseLeftEmpty,    // the system gives a private-use character outside the
                            // user-defined areas; the table leaves it empty
    StandardForPrivateUse,  // the system gives a private-use character; the table
                            // holds the GB18030 character (gb18030Addition only)
    Unexplained,
};

const char* ruleName(Rule rule) {
    switch (rule) {
        case Rule::Same: return "same";
        case Rule::BothUnassigned: return "both unassigned";
        case Rule::IdeographicSpaceA3A0: return "A3 A0 is U+3000";
        case Rule::BeyondTheTable: return "beyond the table (FE A0-FE FE)";
        case Rule::UserDefinedArea: return "user-defined area";
        case Rule::PrivateUseLeftEmpty: return "private use left empty";
        case Rule::StandardForPrivateUse: return "GB18030 character for private use";
        case Rule::Unexplained: return "UNEXPLAINED";
    }
    return "?";
}

constexpr char32_t kReplacement = 0xFFFD;

Rule classify(unsigned lead, unsigned trail, const std::u32string& ours, const std::u32string& system) {
    if (ours.size() != 1) return Rule::Unexplained;
    const char32_t c = ours[0];
    if (isPrivateUse(c)) return Rule::Unexplained;
    const bool systemPrivate = system.size() == 1 && isPrivateUse(system[0]);
    if (lead == 0xA3 && trail == 0xA0) return c == 0x3000 ? Rule::IdeographicSpaceA3A0 : Rule::Unexplained;
    if (position(lead, trail) >= kTableSize) return c == kReplacement ? Rule::BeyondTheTable : Rule::Unexplained;
    if (userDefined(lead, trail)) {
        return c == kReplacement && (system.empty() || systemPrivate) ? Rule::UserDefinedArea : Rule::Unexplained;
    }
    if (ours == system) return Rule::Same;
    if (system.empty()) return c == kReplacement ? Rule::BothUnassigned : Rule::Unexplained;
    if (systemPrivate && c == kReplacement) return Rule::PrivateUseLeftEmpty;
    if (systemPrivate && gb18030Addition(lead, trail)) return Rule::StandardForPrivateUse;
    return Rule::Unexplained;
}

std::string describe(unsigned lead, unsigned trail, const std::u32string& ours, const std::u32string& system) {
    char text[96];
    std::snprintf(text, sizeof text, "%02X %02X: decoder U+%04X, cp936 %s%04X", lead, trail,
                  ours.empty() ? 0u : unsigned(ours[0]), system.empty() ? "none " : "U+",
                  system.empty() ? 0u : unsigned(system[0]));
    return text;
}

TEST(GbkAgainstCodePage936, EveryPairDiffersOnlyByANamedRule) {
    ASSERT_TRUE(IsValidCodePage(936));
    std::map<Rule, int> counts;
    std::map<Rule, std::vector<std::string>> examples;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u32string ours = decoderDecode(bytes);
            const std::u32string system = systemDecode(bytes);
            const Rule rule = classify(lead, trail, ours, system);
            ++counts[rule];
            if (examples[rule].size() < 6) examples[rule].push_back(describe(lead, trail, ours, system));
        }
    }
    int total = 0;
    for (const auto& [rule, count] : counts) {
        total += count;
        std::string line = std::string(ruleName(rule)) + ": " + std::to_string(count);
        if (rule != Rule::Same) {
            for (const std::string& example : examples[rule]) line += "\n    " + example;
        }
        std::printf("%s\n", line.c_str());
    }
    EXPECT_EQ(total, 126 * 190);
    EXPECT_EQ(counts[Rule::Unexplained], 0);
    // The bulk of the table is the system's own mapping.
    EXPECT_GT(counts[Rule::Same], 21000);
}

TEST(GbkAgainstCodePage936, SingleBytes) {
    for (unsigned byte = 0; byte <= 0x80; ++byte) {
        const std::string bytes(1, static_cast<char>(byte));
        EXPECT_EQ(decoderDecode(bytes), systemDecode(bytes)) << std::hex << byte;
    }
    EXPECT_EQ(decoderDecode("\xFF"), U"\uFFFD");
}

}  // namespace
}  // namespace qiv
