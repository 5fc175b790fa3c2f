// The grow-and-retry loop for system calls that fill a buffer, against
// stand-ins for the two conventions the system uses when the buffer is
// short: the size needed (GetSystemDirectoryW, GetCurrentDirectoryW,
// GetTempPathW) and a truncated text of the buffer's size
// (GetModuleFileNameW).
#include "win/base/growing_buffer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qiv::win {
namespace {

enum class Short { SizeNeeded, Truncates };

// A call that gives `text` as the system would, and the buffer sizes it
// was offered.
struct TextCall {
    std::wstring text;
    Short whenShort;
    std::vector<DWORD> sizes;

    DWORD operator()(wchar_t* buffer, DWORD size) {
        sizes.push_back(size);
        if (text.size() < size) {
            text.copy(buffer, text.size());
            buffer[text.size()] = L'\0';
            return static_cast<DWORD>(text.size());
        }
        if (whenShort == Short::SizeNeeded) return static_cast<DWORD>(text.size() + 1);
        text.copy(buffer, size - 1);
        buffer[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
};

TEST(FillGrowingBuffer, GivesTheWholeTextWhateverItsLength) {
    struct Case {
        std::size_t length;
        Short whenShort;
        std::size_t calls;
    };
    const Case cases[] = {
        {1, Short::SizeNeeded, 1},
        {MAX_PATH, Short::SizeNeeded, 1},      // fits with its terminator
        {MAX_PATH + 1, Short::SizeNeeded, 2},  // one unit too long
        {40000, Short::SizeNeeded, 2},
        {MAX_PATH, Short::Truncates, 1},
        {MAX_PATH + 1, Short::Truncates, 2},
        {40000, Short::Truncates, 9},  // doubled from 261 until it fits
    };
    for (const Case& c : cases) {
        std::wstring text;
        for (std::size_t i = 0; i < c.length; ++i) text += static_cast<wchar_t>(L'a' + i % 26);
        TextCall call{text, c.whenShort, {}};
        const std::optional<std::wstring> got =
            fillGrowingBuffer([&](wchar_t* buffer, DWORD size) { return call(buffer, size); });
        ASSERT_TRUE(got.has_value()) << c.length;
        EXPECT_TRUE(*got == text) << c.length;
        EXPECT_EQ(call.sizes.size(), c.calls) << c.length;
    }
}

TEST(FillGrowingBuffer, AFailureKeepsTheCallsError) {
    int calls = 0;
    const std::optional<std::wstring> got = fillGrowingBuffer([&](wchar_t*, DWORD) -> DWORD {
        ++calls;
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    });
    EXPECT_FALSE(got.has_value());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(calls, 1);
}

TEST(FillGrowingBuffer, GivesUpOnATextThatNeverFits) {
    // A call that always fills the buffer it gets, however large.
    std::vector<DWORD> sizes;
    const std::optional<std::wstring> got = fillGrowingBuffer([&](wchar_t*, DWORD size) {
        sizes.push_back(size);
        return size;
    });
    EXPECT_FALSE(got.has_value());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_FALSE(sizes.empty());
    EXPECT_GE(sizes.back(), kLongestSystemText);
    EXPECT_LT(sizes.size(), 20u);
}

}  // namespace
}  // namespace qiv::win
