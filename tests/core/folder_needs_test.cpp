#include "core/folder_needs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qiv {
namespace {

constexpr std::size_t kNever = FolderNeeds::kNever;

// Each step's next need is the next step with the same folder text: a
// folder is the same only as the same text, and a step without a folder
// is nobody's need.
TEST(FolderNeeds, EachStepPointsToTheNextStepOfItsFolder) {
    const std::vector<std::string> folders = {"a", "b", "", "a", "a\\x", "A", "b", "a", ""};
    const FolderNeeds needs(folders.size(), [&](std::size_t step) { return folders[step]; });
    const std::vector<std::size_t> expected = {3, 6, kNever, 7, kNever, kNever, kNever, kNever, kNever};
    for (std::size_t step = 0; step < folders.size(); ++step) {
        EXPECT_EQ(needs.nextNeed(step), expected[step]) << step;
    }
    EXPECT_EQ(needs.nextNeed(folders.size()), kNever);
    EXPECT_EQ(FolderNeeds().nextNeed(0), kNever);
}

}  // namespace
}  // namespace qiv
