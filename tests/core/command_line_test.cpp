/*
 * Checks quoting and splitting each against fixed texts, then both together: what buildCommandLine
 * writes must split back into the same list. The fixed tables are needed besides the round trip,
 * which would also pass if both sides shared the same mistake.
 */
#include "core/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qiv {
namespace {

struct QuoteCase {
    const char* argument;
    const char* written;
};

TEST(QuoteArgument, WritesEachElementByTheRule) {
    const QuoteCase cases[] = {
        {"", "\"\""},
        {"/add-driver", "/add-driver"},
        {"C:\\Windows\\System32\\pnputil.exe", "C:\\Windows\\System32\\pnputil.exe"},
        {"E:\\Virtio Drivers\\*.inf", "\"E:\\Virtio Drivers\\*.inf\""},
        {"a b", "\"a b\""},
        {"a\tb", "\"a\tb\""},
        {"a\"b", "a\\\"b"},
        {"a\\\"b", "a\\\\\\\"b"},
        {"a b\\", "\"a b\\\\\""},
        {"C:\\dir\\", "C:\\dir\\"},
        {"a \"b\" c", "\"a \\\"b\\\" c\""},
        {"\\\\server\\share x", "\"\\\\server\\share x\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoteArgument(c.argument), c.written) << c.argument;
}

TEST(SplitCommandLine, FollowsTheRuntimeRules) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(splitCommandLine(""), Words{});
    EXPECT_EQ(splitCommandLine("qiv.exe"), (Words{"qiv.exe"}));
    EXPECT_EQ(splitCommandLine("\"C:\\My Disc\\qiv.exe\" -n"), (Words{"C:\\My Disc\\qiv.exe", "-n"}));
    // A run of blanks separates once, and a trailing blank adds no empty word.
    EXPECT_EQ(splitCommandLine("C:\\a\\qiv.exe  -n\t-x "), (Words{"C:\\a\\qiv.exe", "-n", "-x"}));
    EXPECT_EQ(splitCommandLine("p \"\" x"), (Words{"p", "", "x"}));
    // Backslashes count only before a quotation mark: a\\b keeps both, \" is a literal mark, and
    // \\" is one backslash followed by a mark that opens a quoted part.
    EXPECT_EQ(splitCommandLine("p a\\\\b \"c d\" e\\\"f \\\\\"g h\""), (Words{"p", "a\\\\b", "c d", "e\"f", "\\g h"}));
    // Inside quotation marks, a doubled mark stands for one literal mark.
    EXPECT_EQ(splitCommandLine("p \"a\"\"b\""), (Words{"p", "a\"b"}));
}

// Whatever the elements, the child must receive exactly them back.
TEST(BuildCommandLine, IsTheInverseOfSplitting) {
    // The third list gathers the hard cases. With "tail space\", an undoubled last backslash would
    // escape the closing mark and run the next element into this one.
    const std::vector<std::vector<std::string>> lists = {
        {"C:\\windows\\system32\\pnputil.exe", "/add-driver", "C:\\disc\\*.inf", "/subdirs", "/install"},
        {"C:\\windows\\system32\\pnputil.exe", "/add-driver", "E:\\Virtio Drivers\\*.inf", "/subdirs", "/install"},
        {"prog", "", "a b", "tail\\", "tail space\\", "q\"uote", "q \" uote", "\\\\", "\\\" \\", "\t", "x\\\\\"y"},
        {"prog", "C:\\Users\\me\\AppData\\Local\\Temp\\qiv-virtio-4294967295\\*.inf"},
        {"prog", "中文 路径\\*.inf"},
    };
    for (const auto& list : lists) {
        EXPECT_EQ(splitCommandLine(buildCommandLine(list)), list) << buildCommandLine(list);
    }
}

}  // namespace
}  // namespace qiv
