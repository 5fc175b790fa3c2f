// How a text is cut into WriteConsoleW calls. Windows 7 takes the buffer
// of every console write from a shared heap of 64 KiB, so a long call can
// fail with ERROR_NOT_ENOUGH_MEMORY; the console output splits the text
// here, behind a writer that the tests replace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace qiv::win {

// The most UTF-16 units of one console write: 16 KiB of buffer.
inline constexpr std::size_t kMostUnitsPerConsoleWrite = 8192;

// What one write call did: the units it took, and the system's error code
// (0 when it succeeded).
struct ConsoleWriteOutcome {
    std::size_t written = 0;
    std::uint32_t error = 0;
};

using ConsoleWriter = std::function<ConsoleWriteOutcome(std::wstring_view chunk)>;

// Writes the whole text through `write`, at most
// kMostUnitsPerConsoleWrite units a call. A call that fails for want of
// memory is tried again with half as many units (and the rest of the text
// goes at that size), down to one unit; a surrogate pair is never cut
// between two calls. Any other failure, or a write that takes nothing,
// ends the writing: there is nowhere left to report it.
void writeConsoleChunks(std::wstring_view text, const ConsoleWriter& write);

}  // namespace qiv::win
