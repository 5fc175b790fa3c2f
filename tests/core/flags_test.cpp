/*
 * Checks parseFlags against lists of words: the result either says Run, with two switches set, or
 * Exit, with a text and a status. One table holds the lists that run, a second those that end in
 * help or an error. Both go through parse, which supplies the program name, and label a failure
 * with the words in brackets, so that an empty word still shows as []. The last test calls
 * parseFlags directly, to change that name or leave it out.
 */
#include "core/flags.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qiv {
namespace {

// Compared in full, so a change to the wording or order of the usage text has to be made here as
// well. The name in its first line is the one parse puts in front.
const std::string kUsage =
    "Usage of qiv.exe:\n"
    "  -n\t干跑：不提权不解压不执行，仅打印计划\n"
    "  -x\t只解压 drivers.zip 并列出内容，不提权不安装（调试用）\n";

// parseFlags takes the first word as the program name, so without the insertion the first flag of
// each row would be swallowed. The list comes by value, which leaves the table's row as it was for
// the messages.
FlagParse parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "qiv.exe");
    return parseFlags(arguments);
}

struct RunCase {
    std::vector<std::string> arguments;
    bool dryRun;
    bool extractOnly;
};

// A word that is no flag ends the parsing without an error: in {"foo", "-n"} the -n is never read,
// so dryRun stays false and the outcome is still Run.
TEST(ParseFlags, AcceptsTheSyntax) {
    const RunCase cases[] = {
        {{}, false, false},
        {{"-n"}, true, false},
        {{"--n"}, true, false},
        {{"-x"}, false, true},
        {{"-n", "-x"}, true, true},
        {{"-n=true", "-x=1"}, true, true},
        {{"-n=false", "-x=0"}, false, false},
        {{"-n=T"}, true, false},
        {{"-n=TRUE"}, true, false},
        {{"-n=True"}, true, false},
        {{"-n=t"}, true, false},
        {{"--x=F"}, false, false},
        {{"-n", "-n=f"}, false, false},  // the last setting wins
        {{"-n=FALSE", "-n"}, true, false},
        {{"-n", "false"}, true, false},  // no value from the next word; "false" ends the flags
        {{"/n"}, false, false},
        {{"/?", "-n"}, false, false},
        {{"foo", "-n"}, false, false},
        {{"", "-n"}, false, false},
        {{"-", "-n"}, false, false},
        {{"--", "-n"}, false, false},
        {{"-x", "--", "-n"}, false, true},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "]";
        const FlagParse result = parse(c.arguments);
        ASSERT_EQ(result.outcome, FlagParse::Outcome::Run) << shown;
        EXPECT_EQ(result.flags.dryRun, c.dryRun) << shown;
        EXPECT_EQ(result.flags.extractOnly, c.extractOnly) << shown;
    }
}

struct ExitCase {
    std::vector<std::string> arguments;
    std::string message;  // the line before the usage text; empty for help
    int status;
};

// The first word that ends the parsing decides the result: {"-q", "-h"} reports -q with status 2,
// while {"-n", "-h"} is help with status 0. Names are reported with one dash however many were
// typed, and bad values are quoted with escapes, byte FF as \xff.
TEST(ParseFlags, ReportsErrorsAndHelp) {
    const ExitCase cases[] = {
        {{"-h"}, "", 0},
        {{"-help"}, "", 0},
        {{"--h"}, "", 0},
        {{"--help"}, "", 0},
        {{"-h=1"}, "", 0},
        {{"-help=anything"}, "", 0},
        {{"-n", "-h"}, "", 0},
        {{"-q"}, "flag provided but not defined: -q\n", 2},
        {{"-nx"}, "flag provided but not defined: -nx\n", 2},
        {{"-N"}, "flag provided but not defined: -N\n", 2},
        {{"-q=1"}, "flag provided but not defined: -q\n", 2},
        {{"--Help"}, "flag provided but not defined: -Help\n", 2},
        {{"-n=maybe"}, "invalid boolean value \"maybe\" for -n: parse error\n", 2},
        {{"-n="}, "invalid boolean value \"\" for -n: parse error\n", 2},
        {{"--x=yes"}, "invalid boolean value \"yes\" for -x: parse error\n", 2},
        {{"-n=a\"b\\c"}, "invalid boolean value \"a\\\"b\\\\c\" for -n: parse error\n", 2},
        {{"-n=\t\x01"}, "invalid boolean value \"\\t\\x01\" for -n: parse error\n", 2},
        {{"-n=是"}, "invalid boolean value \"是\" for -n: parse error\n", 2},
        {{"-n=\xFF"}, "invalid boolean value \"\\xff\" for -n: parse error\n", 2},
        {{"---n"}, "bad flag syntax: ---n\n", 2},
        {{"-=1"}, "bad flag syntax: -=1\n", 2},
        {{"--=x"}, "bad flag syntax: --=x\n", 2},
        {{"-n", "---bad"}, "bad flag syntax: ---bad\n", 2},
        {{"-q", "-h"}, "flag provided but not defined: -q\n", 2},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "]";
        const FlagParse result = parse(c.arguments);
        ASSERT_EQ(result.outcome, FlagParse::Outcome::Exit) << shown;
        EXPECT_EQ(result.errorText, c.message + kUsage) << shown;
        EXPECT_EQ(result.exitStatus, c.status) << shown;
    }
}

TEST(ParseFlags, UsesTheFirstWordAsProgramName) {
    const FlagParse result = parseFlags({"E:\\Virtio Drivers\\qiv.exe", "-h"});
    // Cuts out the first line with its line feed. Were there none, npos + 1 would wrap to 0 and
    // the comparison would fail on an empty string.
    EXPECT_EQ(result.errorText.substr(0, result.errorText.find('\n') + 1), "Usage of E:\\Virtio Drivers\\qiv.exe:\n");
    EXPECT_EQ(parseFlags({}).outcome, FlagParse::Outcome::Run);
}

}  // namespace
}  // namespace qiv
