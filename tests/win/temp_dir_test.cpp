/*
 * Checks which folder is used for temporary files and how a free numbered name is found in it.
 * Most tests point TMP at a scratch folder, so that what is made can be compared with a known
 * path. The collision and failure tests pass makeTempDirectoryUsing a lambda as its source of
 * numbers, which fixes the names tried and counts the attempts.
 */
#include "win/temp_dir.hpp"

#include <gtest/gtest.h>

#include "support/environment.hpp"
#include "support/files.hpp"
#include "win/file_system.hpp"

namespace qiv::win {
namespace {

using test::EnvironmentOverride;
using test::ScratchFolder;

// Accepts the plain decimal form of a 32-bit unsigned number: "0" and "4294967295" pass, while "",
// "07" and "4294967296" do not. The limit of ten digits also keeps std::stoull within 64 bits, so
// it cannot throw for overflow.
bool isDecimalWithoutLeadingZero(std::string_view digits) {
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return false;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    return std::stoull(std::string(digits)) <= 0xFFFFFFFFull;
}

TEST(SystemTempFolder, HasNoTrailingSeparatorAndExists) {
    const Result<std::string> temp = systemTempFolder();
    ASSERT_TRUE(temp.ok()) << temp.error().message();
    ASSERT_FALSE(temp->empty());
    EXPECT_NE(temp->back(), '\\');
    EXPECT_TRUE(pathExists(*temp));
}

TEST(SystemTempFolder, FollowsTheEnvironmentAndKeepsADriveRoot) {
    ScratchFolder scratch;
    {
        // The added backslash must be gone from the result, which is compared with the bare
        // scratch path.
        EnvironmentOverride tmp("TMP", scratch.path() + "\\");
        const Result<std::string> temp = systemTempFolder();
        ASSERT_TRUE(temp.ok());
        EXPECT_EQ(*temp, scratch.path());
    }
    {
        // A drive root keeps its backslash, because "C:" alone means the current folder on that
        // drive.
        EnvironmentOverride tmp("TMP", "C:\\");
        const Result<std::string> temp = systemTempFolder();
        ASSERT_TRUE(temp.ok());
        EXPECT_EQ(*temp, "C:\\");
    }
}

TEST(MakeTempDirectory, MakesAFreshNumberedFolderInTheTempFolder) {
    ScratchFolder scratch;
    EnvironmentOverride tmp("TMP", scratch.path());
    const Result<std::string> first = makeTempDirectory("qiv-virtio-");
    const Result<std::string> second = makeTempDirectory("qiv-virtio-");
    ASSERT_TRUE(first.ok()) << first.error().message();
    ASSERT_TRUE(second.ok()) << second.error().message();
    EXPECT_NE(*first, *second);
    for (const std::string& made : {*first, *second}) {
        const std::string prefix = scratch.path() + "\\qiv-virtio-";
        // Must stop the test on a mismatch: substr below throws when the path is shorter than the
        // prefix.
        ASSERT_EQ(made.rfind(prefix, 0), 0u) << made;
        EXPECT_TRUE(isDecimalWithoutLeadingZero(std::string_view(made).substr(prefix.size()))) << made;
        EXPECT_TRUE(pathExists(made));
    }
    EXPECT_EQ(test::listTree(scratch.path()).size(), 2u);
}

TEST(MakeTempDirectory, DrawsAgainOnACollision) {
    ScratchFolder scratch;
    EnvironmentOverride tmp("TMP", scratch.path());
    ASSERT_TRUE(makeDirectories(scratch.at("p-7")).ok());
    test::writeFile(scratch.at("p-8"), "a file of that name collides too");
    // 7 meets the folder twice, 8 meets the file and 9 is free, so four draws are made. The list
    // needs a number for each draw, as the lambda does not check its index.
    std::vector<std::uint32_t> numbers{7, 7, 8, 9};
    std::size_t next = 0;
    const Result<std::string> made = makeTempDirectoryUsing("p-", [&] { return numbers[next++]; });
    ASSERT_TRUE(made.ok()) << made.error().message();
    EXPECT_EQ(*made, scratch.at("p-9"));
    EXPECT_EQ(next, 4u);
}

TEST(MakeTempDirectory, GivesUpAfter10000Collisions) {
    ScratchFolder scratch;
    EnvironmentOverride tmp("TMP", scratch.path());
    ASSERT_TRUE(makeDirectories(scratch.at("p-0")).ok());
    int attempts = 0;
    // The same number each time names the existing p-0, so no attempt can succeed and only the
    // limit ends the loop.
    const Result<std::string> made = makeTempDirectoryUsing("p-", [&] {
        ++attempts;
        return 0u;
    });
    ASSERT_FALSE(made.ok());
    // After many names the message shows * for the number, whereas a failure at once names the
    // folder tried, such as p-42 in the next test.
    EXPECT_EQ(made.error().message(), "mkdirtemp " + scratch.path() + "\\p-*: file already exists");
    EXPECT_EQ(attempts, 10000);
}

TEST(MakeTempDirectory, ReportsOtherFailuresAtOnce) {
    ScratchFolder scratch;
    const std::string missing = scratch.at("missing");
    // The parent folder does not exist, so creation fails for a reason that another number could
    // not cure.
    EnvironmentOverride tmp("TMP", missing);
    int attempts = 0;
    const Result<std::string> made = makeTempDirectoryUsing("p-", [&] {
        ++attempts;
        return 42u;
    });
    ASSERT_FALSE(made.ok());
    const std::string expectedStart = "mkdir " + missing + "\\p-42: ";
    EXPECT_EQ(made.error().message().substr(0, expectedStart.size()), expectedStart) << made.error().message();
    // The reason after the prefix is not compared, only required to be there.
    EXPECT_GT(made.error().message().size(), expectedStart.size());
    EXPECT_EQ(attempts, 1);
}

}  // namespace
}  // namespace qiv::win
