// System calls that fill a buffer with a text of unknown length: called
// again with a larger buffer until the whole text fits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include "win/base/windows.hpp"

namespace qiv::win {

// No text the system gives as a path is longer (the \\?\ limit is 32767).
inline constexpr std::size_t kLongestSystemText = 0x10000;

// `fill(buffer, size)` is one such call. It returns the length of the text
// without its terminator when the text fits, a length of at least `size`
// when it does not (the size needed, or `size` itself from a call that
// truncates, as GetModuleFileNameW does), and 0 on failure. The text, or
// nullopt with the thread's last error telling why.
template <typename Fill>
std::optional<std::wstring> fillGrowingBuffer(Fill fill) {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    while (true) {
        const DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        if (buffer.size() >= kLongestSystemText) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return std::nullopt;
        }
        buffer.resize(std::max<std::size_t>(length + 1, buffer.size() * 2));
    }
}

}  // namespace qiv::win
