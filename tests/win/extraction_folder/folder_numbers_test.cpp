// Folder numbers with the system's generator replaced by one that fails.
#include "win/extraction_folder/folder_numbers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/environment.hpp"
#include "support/files.hpp"
#include "win/extraction_folder/temp_dir_probe.hpp"

namespace qiv::win {
namespace {

std::optional<std::uint32_t> failing() { return std::nullopt; }

TEST(FolderNumbers, TakesTheSourcesNumbersWhileItWorks) {
    std::vector<std::optional<std::uint32_t>> draws{7, 7, std::nullopt, 9};
    std::size_t next = 0;
    FolderNumbers numbers([&] { return draws[next++]; });
    EXPECT_EQ(numbers(), 7u);
    EXPECT_EQ(numbers(), 7u);  // a collision is the caller's to retry
    numbers();                 // the failed draw: a number of the fallback
    EXPECT_EQ(numbers(), 9u);
    EXPECT_EQ(next, 4u);
}

// Without the source, as many attempts as the folder maker makes all get
// a name of their own.
TEST(FolderNumbers, FailingSourceStillGivesADifferentNumberEachTime) {
    FolderNumbers numbers(failing);
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 10000; ++i) seen.insert(numbers());
    EXPECT_EQ(seen.size(), 10000u);
}

// Before, a failed rand_s left every draw at 0: the second folder found
// "p-0" taken on all of its attempts.
TEST(FolderNumbers, FoldersAreMadeOneAfterAnotherWhenTheSourceFails) {
    const test::ScratchFolder scratch;
    std::set<std::string> made;
    for (int i = 0; i < 3; ++i) {
        const Result<std::unique_ptr<GuardedFolder>> folder = makeNumberedFolder(
            scratch.path(), "p-", FolderSecurity::SystemDefault, FolderNumbers(failing), createAndHold);
        ASSERT_TRUE(folder.ok()) << folder.error().message();
        made.insert((*folder)->path());
    }
    EXPECT_EQ(made.size(), 3u);
}

TEST(FolderNumbers, SystemGeneratorWorksHere) { EXPECT_TRUE(systemRandomNumber().has_value()); }

}  // namespace
}  // namespace qiv::win
