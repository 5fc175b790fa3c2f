// Output files are opened for writing only and shared with no one, both by
// path and through the extraction's folder writer, new or overwritten.
#include <gtest/gtest.h>

#include <functional>

#include "support/files.hpp"
#include "support/folders_by_path.hpp"
#include "win/base/file_system.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/guarded_folder.hpp"

namespace qiv::win {
namespace {

using test::ScratchFolder;

// The cases cross the two ways of opening with a file that is absent or already there, so both
// ways must give the same access, sharing and truncation.
struct OutputCase {
    const char* what;
    bool throughWriter;
    bool existing;
};

// GoogleTest finds this overload by argument lookup and prints the case's words instead of the
// struct's raw bytes.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.what; }

class OutputFileTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputFileTest, WritesOnlyAndSharesWithNoOne) {
    const OutputCase& c = GetParam();
    ScratchFolder scratch;
    const std::string path = scratch.at("pkg\\x.inf");
    test::makeFolder(scratch.at("pkg"));
    // These 17 characters are longer than the 3 written later, so the final comparison with "new"
    // also shows that the old content was cut off: without truncation, 14 of them would remain
    // after it.
    if (c.existing) test::writeFile(path, "an earlier member");
    Result<std::unique_ptr<GuardedFolder>> guarded = test::holdFolder(scratch.path());
    ASSERT_TRUE(guarded.ok()) << guarded.error().message();
    FolderWriter writer = (*guarded)->writer();
    Result<UniqueHandle> file = c.throughWriter ? writer.createFile(test::piecesOf("pkg\\x.inf"))
                                                : test::createFileByPath(path);
    ASSERT_TRUE(file.ok()) << file.error().message();

    char byte = 0;
    DWORD got = 0;
    const BOOL read = ReadFile(file->get(), &byte, 1, &got, nullptr);
    // Taken before any expectation runs, since later calls may overwrite the thread's last error.
    const DWORD readCode = GetLastError();
    EXPECT_FALSE(read);
    EXPECT_EQ(readCode, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Each open shares everything itself, so a sharing violation can only come from the first
    // handle, which is still open. One access is asked for at a time, so that every refusal is
    // seen on its own.
    for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}, DWORD{DELETE}}) {
        UniqueHandle other(CreateFileW(extendedPath(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        const DWORD code = GetLastError();
        EXPECT_FALSE(other.valid()) << access;
        EXPECT_EQ(code, static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << access;
    }
    ASSERT_TRUE(test::writeAll(*file, path, "new", 3).ok());
    // The handle must be closed before the file is read back, because it would refuse that open
    // too.
    file->reset();
    EXPECT_EQ(test::readFile(path), "new");
}

INSTANTIATE_TEST_SUITE_P(Table, OutputFileTest,
                         ::testing::Values(OutputCase{"a new file by path", false, false},
                                           OutputCase{"an existing file by path", false, true},
                                           OutputCase{"a new file through the writer", true, false},
                                           OutputCase{"an existing file through the writer", true, true}));

}  // namespace
}  // namespace qiv::win
