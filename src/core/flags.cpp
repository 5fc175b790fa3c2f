// The flag parser. Syntax: -name or --name sets a boolean flag to true,
// -name=value sets it from an accepted spelling; parsing ends at the first
// word that is no flag, and "--" ends it and is dropped.
#include "core/flags.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/messages.hpp"
#include "core/utf.hpp"

namespace qiv {
namespace {

// One row per flag serves both parsing and the usage text. The member pointer lets parseFlags
// store a setting without knowing which flag it has.
struct FlagDefinition {
    std::string_view name;
    std::string_view help;
    bool Flags::*field;
};

// In order of name, as the usage text lists them.
constexpr std::array<FlagDefinition, 2> kFlags{{
    {"n", messages::kDryRunFlagHelp, &Flags::dryRun},
    {"x", messages::kExtractOnlyFlagHelp, &Flags::extractOnly},
}};

// Spellings match exactly, so "yes", "tRUE" and the empty text give no value. Callers must test
// the optional itself before its content, because a parsed false is a valid answer.
std::optional<bool> parseBoolean(std::string_view value) {
    for (const std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
        if (value == yes) return true;
    }
    for (const std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
        if (value == no) return false;
    }
    return std::nullopt;
}

const FlagDefinition* findFlag(std::string_view name) {
    for (const auto& flag : kFlags) {
        if (flag.name == name) return &flag;
    }
    return nullptr;
}

// The flags in the result keep their defaults, so settings read before the error or the help
// request are dropped.
FlagParse exitWith(std::string text, int status) {
    FlagParse parse;
    parse.outcome = FlagParse::Outcome::Exit;
    parse.errorText = std::move(text);
    parse.exitStatus = status;
    return parse;
}

// Writes a fixed number of digits from the highest down, keeping leading zeros: 0x1f with two
// digits shifts by 4 and then 0, giving "1" and "f". Bits above the requested digits are lost, so
// the caller must pick a sufficient width.
void appendHex(std::string& out, std::string_view prefix, std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

std::string usageText(const std::string& programName) {
    std::string text = messages::kUsageOf + programName + ":\n";
    for (const auto& flag : kFlags) {
        text += "  -";
        text += flag.name;
        text += '\t';
        text += flag.help;
        text += '\n';
    }
    return text;
}

std::string quoteForMessage(const std::string& text) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            switch (byte) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\a': out += "\\a"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\v': out += "\\v"; break;
                default:
                    if (byte < 0x20 || byte == 0x7F) {
                        appendHex(out, "\\x", byte, 2);
                    } else {
                        out += static_cast<char>(byte);
                    }
            }
            ++i;
            continue;
        }
        const DecodedCharacter decoded = decodeUtf8Character(std::string_view(text).substr(i));
        if (!decoded.valid) {
            appendHex(out, "\\x", byte, 2);
            ++i;
            continue;
        }
        const char32_t c = decoded.character;
        const bool unprintable = (c >= 0x80 && c <= 0xA0) || c == 0xAD || c == 0x2028 || c == 0x2029 || c == 0xFEFF ||
                                 (c >= 0xE000 && c <= 0xF8FF);
        if (unprintable) {
            appendHex(out, "\\u", static_cast<std::uint32_t>(c), 4);
        } else {
            out.append(text, i, decoded.length);
        }
        i += decoded.length;
    }
    out += '"';
    return out;
}

// Flags are applied from left to right, so a repeated flag takes its last setting: -n -n=false
// leaves dryRun false. Words from the stopping point on are not examined or reported.
FlagParse parseFlags(const std::vector<std::string>& words) {
    FlagParse parse;
    if (words.empty()) return parse;
    const std::string& programName = words.front();

    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (word.size() < 2 || word[0] != '-') break;  // no flag: "", "-", "/n", "foo"
        std::size_t hyphens = 1;
        if (word[1] == '-') {
            hyphens = 2;
            if (word.size() == 2) break;  // "--" ends the flags and is dropped
        }
        std::string_view name = word.substr(hyphens);
        // Rejects what is left after one or two hyphens when it cannot be a name: ---n leaves "-n"
        // and -=1 leaves "=1". The empty test goes first because name[0] needs a character.
        if (name.empty() || name[0] == '-' || name[0] == '=') {
            return exitWith(messages::kBadFlagSyntax + std::string(word) + "\n" + usageText(programName), 2);
        }
        std::optional<std::string_view> value;
        // Only the first equals sign splits, so -n=a=b has the value "a=b". The value is cut out
        // before name is shortened, since it is a part of the longer text. -n= yields a value that
        // is present but empty, which parseBoolean refuses, unlike a bare -n.
        if (const auto equals = name.find('=', 1); equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const FlagDefinition* flag = findFlag(name);
        if (flag == nullptr) {
            // Help is recognised only after the table lookup fails, and a value given with it is
            // ignored, so -h=0 also prints the usage text with status 0.
            if (name == "h" || name == "help") return exitWith(usageText(programName), 0);
            return exitWith(messages::kFlagNotDefined + std::string(name) + "\n" + usageText(programName), 2);
        }
        // A bare flag means true, and the next word is never taken as its value: -n false sets
        // dryRun to true and then stops at "false".
        bool setting = true;
        if (value) {
            const std::optional<bool> parsed = parseBoolean(*value);
            if (!parsed) {
                return exitWith(messages::kInvalidBooleanValue + quoteForMessage(std::string(*value)) +
                                    messages::kInvalidBooleanFor + std::string(name) + messages::kInvalidBooleanReason +
                                    "\n" + usageText(programName),
                                2);
            }
            setting = *parsed;
        }
        parse.flags.*(flag->field) = setting;
    }
    return parse;
}

}  // namespace qiv
