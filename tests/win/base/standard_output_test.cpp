// How console output is cut into WriteConsoleW calls, with the console
// replaced by a writer that fails as Windows 7's console heap does (Wine's
// console has no such limit).
#include "win/base/standard_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/base/windows.hpp"

namespace qiv::win {
namespace {

// A console that runs out of memory for calls above `most` units, fails
// with `otherError` on call number `failingCall`, and takes at most
// `takes` units a call.
struct FakeConsole {
    std::size_t most = SIZE_MAX;
    std::size_t takes = SIZE_MAX;
    int failingCall = -1;
    std::uint32_t otherError = ERROR_INVALID_HANDLE;

    std::vector<std::size_t> calls;  // the units offered, call by call
    std::wstring shown;

    ConsoleWriteOutcome write(std::wstring_view chunk) {
        calls.push_back(chunk.size());
        if (static_cast<int>(calls.size()) == failingCall) return {0, otherError};
        if (chunk.size() > most) return {0, ERROR_NOT_ENOUGH_MEMORY};
        const std::size_t taken = std::min(takes, chunk.size());
        shown.append(chunk.substr(0, taken));
        return {taken, 0};
    }
};

std::vector<std::size_t> run(FakeConsole& console, const std::wstring& text) {
    writeConsoleChunks(text, [&console](std::wstring_view chunk) { return console.write(chunk); });
    return console.calls;
}

using Calls = std::vector<std::size_t>;

const std::wstring kSmile = L"\U0001F600";  // a surrogate pair

TEST(ConsoleChunks, LongTextGoesAtMost8192UnitsACall) {
    FakeConsole console;
    const std::wstring text(20000, L'a');
    EXPECT_EQ(run(console, text), (Calls{8192, 8192, 3616}));
    EXPECT_TRUE(console.shown == text);

    FakeConsole shortText;
    EXPECT_EQ(run(shortText, L"abc"), (Calls{3}));
    FakeConsole empty;
    EXPECT_EQ(run(empty, L""), (Calls{}));
}

// Out of memory: half as many units, then the rest of the text at that
// size; nothing is lost or repeated.
TEST(ConsoleChunks, OutOfMemoryHalvesTheCallAndKeepsTheSmallerSize) {
    FakeConsole console;
    console.most = 3000;
    std::wstring text;
    for (int i = 0; text.size() < 10000; ++i) text += std::to_wstring(i) + L" 驱动\n";
    text.resize(10000);
    EXPECT_EQ(run(console, text), (Calls{8192, 4096, 2048, 2048, 2048, 2048, 1808}));
    EXPECT_TRUE(console.shown == text);
}

TEST(ConsoleChunks, SurrogatePairIsNeverCutBetweenCalls) {
    struct Case {
        const char* what;
        std::size_t most;
        std::wstring text;
        Calls calls;
    };
    const Case cases[] = {
        {"pair across the 8192 boundary", SIZE_MAX, std::wstring(8191, L'a') + kSmile + L"b", {8191, 3}},
        {"pair right after the boundary", SIZE_MAX, std::wstring(8192, L'a') + kSmile, {8192, 2}},
        // Halved to two units a call: "a", then the pair whole, then "b".
        {"two units a call", 2, L"a" + kSmile + L"b", {4, 1, 2, 1}},
        // A lone high surrogate is no pair: nothing to keep together.
        {"lone high surrogate", SIZE_MAX, std::wstring(8191, L'a') + L"\xD83D" + L"b", {8192, 1}},
    };
    for (const Case& c : cases) {
        FakeConsole console;
        console.most = c.most;
        EXPECT_EQ(run(console, c.text), c.calls) << c.what;
        EXPECT_TRUE(console.shown == c.text) << c.what;
    }
}

TEST(ConsoleChunks, WritingEndsWhenNothingCanBeWritten) {
    // Even one unit does not fit: 14 halvings, then the writing ends.
    FakeConsole noMemory;
    noMemory.most = 0;
    EXPECT_EQ(run(noMemory, std::wstring(10000, L'a')),
              (Calls{8192, 4096, 2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1}));
    // A pair needs two units: at one unit a call it is offered whole, and
    // when that fails too the writing ends; half of it is never written.
    FakeConsole noMemoryForAPair;
    noMemoryForAPair.most = 1;
    EXPECT_EQ(run(noMemoryForAPair, kSmile + L"b"), (Calls{3, 2}));
    EXPECT_TRUE(noMemoryForAPair.shown.empty());

    // Any other error ends the writing at once.
    FakeConsole broken;
    broken.failingCall = 2;
    EXPECT_EQ(run(broken, std::wstring(20000, L'a')), (Calls{8192, 8192}));
    EXPECT_EQ(broken.shown.size(), 8192u);

    // A call that takes nothing ends it too, rather than looping.
    FakeConsole stuck;
    stuck.takes = 0;
    EXPECT_EQ(run(stuck, L"abc"), (Calls{3}));
}

// A call may take fewer units than offered: the rest follows.
TEST(ConsoleChunks, ShortWriteContinuesWhereTheConsoleStopped) {
    FakeConsole console;
    console.takes = 5000;
    const std::wstring text(12000, L'a');
    EXPECT_EQ(run(console, text), (Calls{8192, 7000, 2000}));
    EXPECT_TRUE(console.shown == text);
}

}  // namespace
}  // namespace qiv::win
