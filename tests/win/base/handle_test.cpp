// The owners of system handles: each handle is closed exactly once, by the
// one owner that holds it last, and never when it was given up.
#include "win/base/handle.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/files.hpp"
#include "win/base/file_system.hpp"

namespace qiv::win {
namespace {

// A kind whose handles are numbers, and which notes what it closes.
struct CountedKind {
    using Value = int;
    static Value none() { return -1; }
    static bool valid(Value value) { return value >= 0; }
    static void close(Value value) { closed.push_back(value); }
    static inline std::vector<int> closed;
};
using Counted = UniqueAny<CountedKind>;

class UniqueAnyTest : public ::testing::Test {
protected:
    void SetUp() override { CountedKind::closed.clear(); }
    static const std::vector<int>& closed() { return CountedKind::closed; }
};

TEST_F(UniqueAnyTest, ClosesItsHandleOnceAtTheEnd) {
    { const Counted owner(7); }
    { const Counted none; }
    EXPECT_EQ(closed(), std::vector<int>{7});
}

TEST_F(UniqueAnyTest, MovesHandTheHandleOn) {
    {
        Counted first(1);
        Counted second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), 1);

        Counted third(3);
        third = std::move(second);  // 3 is closed, 1 moves on
        EXPECT_EQ(closed(), std::vector<int>{3});
        EXPECT_FALSE(second.valid());
        EXPECT_EQ(third.get(), 1);

        Counted& same = third;
        third = std::move(same);
        EXPECT_EQ(third.get(), 1);
        EXPECT_EQ(closed(), std::vector<int>{3});
    }
    EXPECT_EQ(closed(), (std::vector<int>{3, 1}));
}

TEST_F(UniqueAnyTest, ReleaseGivesTheHandleUpAndResetClosesIt) {
    {
        Counted owner(4);
        EXPECT_EQ(owner.release(), 4);
        EXPECT_FALSE(owner);
        owner.reset(5);
        owner.reset(6);
        EXPECT_EQ(closed(), std::vector<int>{5});
        *owner.put() = 8;  // the call writing a new handle: 6 goes first
        EXPECT_EQ(closed(), (std::vector<int>{5, 6}));
        EXPECT_EQ(owner.get(), 8);
    }
    EXPECT_EQ(closed(), (std::vector<int>{5, 6, 8}));
}

TEST(KernelHandle, IsClosedByItsLastOwnerOnly) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    DWORD flags = 0;
    {
        UniqueHandle owner(event);
        const UniqueHandle next(std::move(owner));
        EXPECT_TRUE(GetHandleInformation(event, &flags));
    }
    EXPECT_FALSE(GetHandleInformation(event, &flags));

    UniqueHandle given(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE released = given.release();
    EXPECT_TRUE(GetHandleInformation(released, &flags));
    EXPECT_TRUE(CloseHandle(released));

    // Neither of the values that mean none is closed.
    { const UniqueHandle none(INVALID_HANDLE_VALUE); }
    { const UniqueHandle none(nullptr); }
}

TEST(FindHandle, MovesAndReleasesLikeTheOthers) {
    test::ScratchFolder scratch;
    test::writeFile(scratch.at("a.inf"), "a");
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileExW(test::folderSearchPattern(scratch.path()).c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, 0));
    ASSERT_TRUE(find.valid());
    FindHandle moved(std::move(find));
    EXPECT_FALSE(find.valid());
    EXPECT_EQ(find.get(), INVALID_HANDLE_VALUE);
    HANDLE search = moved.release();
    EXPECT_FALSE(moved);
    EXPECT_TRUE(FindClose(search));  // still open: release did not close it
}

TEST(LocalMemory, MovesAndReleasesLikeTheOthers) {
    LocalMemory memory(LocalAlloc(LMEM_FIXED, 64));
    ASSERT_TRUE(memory.valid());
    LocalMemory moved(std::move(memory));
    EXPECT_EQ(memory.get(), nullptr);
    void* block = moved.release();
    EXPECT_FALSE(moved);
    EXPECT_EQ(LocalFree(block), nullptr);  // still allocated: release did not free it
}

}  // namespace
}  // namespace qiv::win
