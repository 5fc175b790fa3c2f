// What the extraction plan makes of a member list: each member's step and
// pieces, its folders' needs, and where it ends.
#include "core/extraction_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qiv {
namespace {

constexpr std::size_t kAnyRoom = static_cast<std::size_t>(-1);

ZipMember file(std::string name) {
    ZipMember member;
    member.name = std::move(name);
    return member;
}

ZipMember folder(std::string name) {
    ZipMember member = file(std::move(name));
    member.externalAttributes = 0x10;  // MS-DOS host, folder attribute
    return member;
}

struct Planned {
    MemberStep step;
    std::string pieces;

    bool operator==(const Planned&) const = default;
};

void PrintTo(const Planned& planned, std::ostream* os) {
    *os << static_cast<int>(planned.step) << " \"" << planned.pieces << "\"";
}

std::vector<Planned> stepsOf(const ExtractionPlan& plan) {
    std::vector<Planned> steps;
    for (const PlannedMember& member : plan.members) steps.push_back({member.step, member.pieces});
    return steps;
}

TEST(PlanExtraction, GivesEachMemberItsStepPiecesAndFolderNeed) {
    const std::vector<ZipMember> members = {file("pkg/a.inf"), folder("pkg/sub"), file("../evil.inf"),
                                            file("./top.inf"), folder("."),       file("pkg\\b.sys")};
    const std::optional<ExtractionPlan> plan = planExtraction(members, kAnyRoom, {});
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(stepsOf(*plan), (std::vector<Planned>{{MemberStep::WriteFile, "pkg\\a.inf"},
                                                    {MemberStep::MakeFolder, "pkg\\sub"},
                                                    {MemberStep::Skip, ""},
                                                    {MemberStep::WriteFile, "top.inf"},
                                                    {MemberStep::MakeFolder, ""},
                                                    {MemberStep::WriteFile, "pkg\\b.sys"}}));
    // pkg is needed again by the last member; the rest by none (the
    // extraction folder itself is nobody's need).
    const std::vector<std::size_t> next = {
        5, FolderNeeds::kNever, FolderNeeds::kNever, FolderNeeds::kNever, FolderNeeds::kNever, FolderNeeds::kNever};
    for (std::size_t index = 0; index < members.size(); ++index) {
        EXPECT_EQ(plan->needs.nextNeed(index), next[index]) << index;
    }
}

struct EndCase {
    const char* what;
    std::vector<ZipMember> members;
    std::vector<Planned> planned;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

class PlanEnd : public ::testing::TestWithParam<EndCase> {};

// The plan ends at the first member whose pieces pass the room (here 6
// units): the writer refuses that member at the piece that passes, and
// the extraction ends there, so nothing after it is looked at.
TEST_P(PlanEnd, IsTheFirstMemberBeyondTheRoom) {
    const std::optional<ExtractionPlan> plan = planExtraction(GetParam().members, 6, {});
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(stepsOf(*plan), GetParam().planned);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlanEnd,
    ::testing::Values(
        EndCase{"a folder on the way passes: the folder is the member's step",
                {file("ok"), file("abcdefgh/x.inf"), file("late.inf")},
                {{MemberStep::WriteFile, "ok"}, {MemberStep::MakeFolder, "abcdefgh"}}},
        EndCase{"the file's own name passes",
                {file("ok"), file("ab/cdefgh.inf"), file("late.inf")},
                {{MemberStep::WriteFile, "ok"}, {MemberStep::WriteFile, "ab\\cdefgh.inf"}}},
        EndCase{"a folder member passes", {folder("abcdefgh"), file("late")}, {{MemberStep::MakeFolder, "abcdefgh"}}},
        EndCase{"exactly the room is no end",
                {file("ab/cd"), file("late")},
                {{MemberStep::WriteFile, "ab\\cd"}, {MemberStep::WriteFile, "late"}}},
        EndCase{"a name refused by what was read up to the piece that passes is only skipped",
                {file("ab/c?defgh"), file("ok")},
                {{MemberStep::Skip, ""}, {MemberStep::WriteFile, "ok"}}}));

// A Ctrl+C stops the plan between members, as it stops the extraction.
TEST(PlanExtraction, StopsBetweenMembersWhenAskedTo) {
    const std::vector<ZipMember> members(1000, file("a/b.inf"));
    int asked = 0;
    EXPECT_FALSE(planExtraction(members, kAnyRoom, [&] { return ++asked > 10; }).has_value());
    EXPECT_EQ(asked, 11);
}

}  // namespace
}  // namespace qiv
