// The program's output path, standard output and standard error: UTF-16
// through WriteConsoleW on a real console, the UTF-8 bytes unchanged to a
// file or a pipe. Below the console's set-up, so that a failed late
// binding can write its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace qiv::win {

// Writes UTF-8 text to standard output: as UTF-16 through WriteConsoleW
// when standard output is a console (decided once), as the bytes
// unchanged otherwise.
void writeOut(std::string_view utf8);

// The same for standard error (flag parser, failed late binding).
void writeErr(std::string_view utf8);

// How a text is cut into WriteConsoleW calls. Windows 7 takes the buffer
// of every console write from a shared heap of 64 KiB, so a long call can
// fail with ERROR_NOT_ENOUGH_MEMORY; the console output splits the text
// here, behind a writer that the tests replace.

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
