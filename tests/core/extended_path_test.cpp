#include "core/extended_path.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qiv {
namespace {

struct ExtendedCase {
    const char* path;
    const char* currentFolder;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExtendedCase. Failures then show the case as text.
void PrintTo(const ExtendedCase& c, std::ostream* os) { *os << c.path << " in " << c.currentFolder; }

class ExtendedPathTest : public ::testing::TestWithParam<ExtendedCase> {};

TEST_P(ExtendedPathTest, BuildsTheLiteralForm) {
    const ExtendedCase& c = GetParam();
    EXPECT_EQ(extendedPathText(c.path, c.currentFolder), c.expected) << c.path << " in " << c.currentFolder;
    // The current directory may go unasked only where it changes nothing.
    if (!dependsOnCurrentFolder(c.path)) {
        // A path wrongly reported as full would lose its folder or drive here and fail.
        EXPECT_EQ(extendedPathText(c.path, ""), c.expected) << c.path;
    }
}

TEST(ExtendedPath, AsksForTheCurrentDirectoryOnlyWhenThePathIsNotFull) {
    // Full means a drive with a separator after it, a share, or a literal or device prefix;
    // slashes of either kind and lower-case drive letters count.
    for (const char* full :
         {"C:\\a", "c:/a", "C:\\", "\\\\server\\share\\x", "//server/share", "\\\\?\\C:\\a", "\\\\.\\pipe\\x"}) {
        EXPECT_FALSE(dependsOnCurrentFolder(full)) << full;
    }
    // "\x" still lacks a drive, and "C:x" has a drive but starts from a folder on it, so both need
    // the current folder.
    for (const char* partial : {"", "a", ".\\a", "..", "\\x", "/x", "C:", "C:x", "d:..\\x"}) {
        EXPECT_TRUE(dependsOnCurrentFolder(partial)) << partial;
    }
}

// Full paths are paired with a different drive, so that any use of the current folder would show.
// "..\..\..\x" from C:\cur\sub climbs two folders and then stays at the root, giving C:\x. A
// drive-relative path uses the current folder only on the same drive, whatever the case of its
// letter: d:x in D:\cur is D:\cur\x, but E:x is E:\x. For a share, the root is \\server\share. A
// ".. " with a trailing space is an ordinary name, not a step up.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtendedPathTest,
    ::testing::Values(
        // Absolute drive paths are only cleaned.
        ExtendedCase{"C:\\a\\b", "D:\\x", "\\\\?\\C:\\a\\b"},
        ExtendedCase{"C:/a//b/./c/../d", "D:\\x", "\\\\?\\C:\\a\\b\\d"}, ExtendedCase{"C:\\", "D:\\x", "\\\\?\\C:\\"},
        ExtendedCase{"C:\\..\\..\\x", "D:\\x", "\\\\?\\C:\\x"},
        // Relative paths are resolved against the current directory.
        ExtendedCase{"a\\b", "C:\\cur", "\\\\?\\C:\\cur\\a\\b"},
        ExtendedCase{"..\\..\\..\\x", "C:\\cur\\sub", "\\\\?\\C:\\x"}, ExtendedCase{"", "C:\\cur", "\\\\?\\C:\\cur"},
        ExtendedCase{".", "C:\\", "\\\\?\\C:\\"}, ExtendedCase{"x", "C:\\cur\\", "\\\\?\\C:\\cur\\x"},
        // Rooted without a drive, and drive-relative.
        ExtendedCase{"\\x\\y", "D:\\cur", "\\\\?\\D:\\x\\y"}, ExtendedCase{"d:x", "D:\\cur", "\\\\?\\D:\\cur\\x"},
        ExtendedCase{"E:x", "D:\\cur", "\\\\?\\E:\\x"}, ExtendedCase{"C:", "C:\\cur", "\\\\?\\C:\\cur"},
        // Network shares.
        ExtendedCase{"\\\\server\\share\\x\\..\\y", "C:\\cur", "\\\\?\\UNC\\server\\share\\y"},
        ExtendedCase{"//server/share/a", "C:\\cur", "\\\\?\\UNC\\server\\share\\a"},
        ExtendedCase{"x", "\\\\server\\share\\d", "\\\\?\\UNC\\server\\share\\d\\x"},
        ExtendedCase{"\\x", "\\\\server\\share\\d", "\\\\?\\UNC\\server\\share\\x"},
        // A current directory given in the literal form itself.
        ExtendedCase{"x", "\\\\?\\C:\\cur", "\\\\?\\C:\\cur\\x"},
        ExtendedCase{"x", "\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share\\x"},
        // Already literal: kept as it is.
        ExtendedCase{"\\\\?\\C:\\a\\..\\b", "D:\\x", "\\\\?\\C:\\a\\..\\b"},
        ExtendedCase{"\\\\.\\pipe\\x", "D:\\x", "\\\\.\\pipe\\x"},
        // Names the system would otherwise alter stay exactly as they are.
        ExtendedCase{"C:\\t\\a\\.. \\x.inf", "D:\\x", "\\\\?\\C:\\t\\a\\.. \\x.inf"},
        ExtendedCase{"C:\\t\\x.inf.", "D:\\x", "\\\\?\\C:\\t\\x.inf."},
        ExtendedCase{"C:\\t\\x ", "D:\\x", "\\\\?\\C:\\t\\x "},
        ExtendedCase{"C:\\t\\CON", "D:\\x", "\\\\?\\C:\\t\\CON"},
        ExtendedCase{"NUL.inf", "C:\\t", "\\\\?\\C:\\t\\NUL.inf"}));

// The path comes to 363 characters: 7 for the base, 350 for the forty folders and 6 for the file.
// It is already clean, so only the prefix may be added and nothing cut.
TEST(ExtendedPath, KeepsPathsBeyond260Characters) {
    std::string path = "C:\\base";
    for (int i = 0; i < 40; ++i) path += "\\folder" + std::to_string(i);
    path += "\\x.inf";
    ASSERT_GT(path.size(), 260u);
    EXPECT_EQ(extendedPathText(path, "D:\\"), "\\\\?\\" + path);
}

// What the system names an open file by, in the form users write, for
// another program's command line: a drive's path and a share's lose the
// prefix; a volume without a drive letter has no such form and keeps it.
TEST(WithoutExtendedPrefix, GivesDrivesAndSharesTheirUsualForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"\\\\?\\C:\\Users\\x\\qiv-virtio-7", "C:\\Users\\x\\qiv-virtio-7"},
        {"\\\\?\\UNC\\server\\share\\t\\qiv-virtio-7", "\\\\server\\share\\t\\qiv-virtio-7"},
        {"\\\\?\\Volume{0b5c2b9a-1111-2222-3333-444455556666}\\t",
         "\\\\?\\Volume{0b5c2b9a-1111-2222-3333-444455556666}\\t"},
        {"C:\\t", "C:\\t"},
    };
    for (const auto& [path, usual] : cases) EXPECT_EQ(withoutExtendedPrefix(path), usual) << path;
}

}  // namespace
}  // namespace qiv
