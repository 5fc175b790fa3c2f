/*
 * Pins down how Windows paths are cleaned, joined, split and turned to forward slashes purely as
 * text, by comparing results with literals.
 */
#include "core/path_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qiv {
namespace {

struct CleanCase {
    const char* input;
    const char* expected;
};

TEST(CleanPath, FollowsWindowsLexicalRules) {
    // A drive or share root ends in a backslash: `\\server\share` gains one and `C:\a\..` becomes
    // `C:\`, while a bare `C:` stays as it is. A relative path keeps a `..` that has nothing left
    // to remove, so `a\..\..\b` gives `..\b`.
    const CleanCase cases[] = {
        {"C:\\drivers", "C:\\drivers"},
        {"C:\\drivers\\", "C:\\drivers"},
        {"C:\\", "C:\\"},
        {"C:", "C:"},
        {"C:/a/b", "C:\\a\\b"},
        {"C:\\a\\\\b//c", "C:\\a\\b\\c"},
        {"C:\\a\\.\\b\\.", "C:\\a\\b"},
        {"C:\\a\\..\\b", "C:\\b"},
        {"C:\\..\\a", "C:\\a"},  // ".." stops at the root
        {"C:\\a\\..", "C:\\"},
        {"a\\..\\..\\b", "..\\b"},
        {"System32\\pnputil.exe", "System32\\pnputil.exe"},
        {"", "."},
        {".", "."},
        {"\\\\server\\share\\x\\..\\y", "\\\\server\\share\\y"},
        {"\\\\server\\share", "\\\\server\\share\\"},
        {"//server/share/x", "\\\\server\\share\\x"},
        {"\\a\\b", "\\a\\b"},
        {"Z:\\tmp\\Virtio Drivers\\", "Z:\\tmp\\Virtio Drivers"},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanPath(c.input), c.expected) << c.input;
}

// The joined text comes out cleaned, so `./drv/./x.inf` loses its dots. Empty elements are
// dropped; with none left the result is empty, where cleanPath turns empty input into `.`.
TEST(JoinPath, PutsOneBackslashBetweenNonEmptyElements) {
    EXPECT_EQ(joinPath({"C:\\Windows", "System32", "pnputil.exe"}), "C:\\Windows\\System32\\pnputil.exe");
    EXPECT_EQ(joinPath({"", "System32", "pnputil.exe"}), "System32\\pnputil.exe");
    EXPECT_EQ(joinPath({"C:\\", "drivers.zip"}), "C:\\drivers.zip");
    EXPECT_EQ(joinPath({"C:\\drivers", "*.inf"}), "C:\\drivers\\*.inf");
    EXPECT_EQ(joinPath({"C:\\", "*.inf"}), "C:\\*.inf");
    EXPECT_EQ(joinPath({"C:\\tmp\\qiv-virtio-1", "./drv/./x.inf"}), "C:\\tmp\\qiv-virtio-1\\drv\\x.inf");
    EXPECT_EQ(joinPath({"", ""}), "");
}

// A share root keeps its backslash too, and forward slashes come back as backslashes.
TEST(DirectoryPart, KeepsADriveRootsBackslash) {
    EXPECT_EQ(directoryPart("C:\\disc\\install.exe"), "C:\\disc");
    EXPECT_EQ(directoryPart("C:\\install.exe"), "C:\\");
    EXPECT_EQ(directoryPart("C:/disc/sub/qiv.exe"), "C:\\disc\\sub");
    EXPECT_EQ(directoryPart("\\\\server\\share\\qiv.exe"), "\\\\server\\share\\");
    EXPECT_EQ(directoryPart("E:\\Virtio Drivers\\qiv.exe"), "E:\\Virtio Drivers");
}

TEST(ToForwardSlashes, TurnsEveryBackslash) {
    EXPECT_EQ(toForwardSlashes("a\\b\\x.inf"), "a/b/x.inf");
    EXPECT_EQ(toForwardSlashes("x.inf"), "x.inf");
}

}  // namespace
}  // namespace qiv
