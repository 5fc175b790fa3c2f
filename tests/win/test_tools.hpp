// Shared by the Windows-edge tests: where the test tools are, and how many
// handles this process holds.
#pragma once

#include <cstdint>
#include <string>

#include "core/path_text.hpp"
#include "win/process_info.hpp"
#include "win/windows.hpp"

namespace qiv::win::testing {

// The test executables sit in BUILD\tests, the tools in BUILD\test-tools.
inline std::string testTool(const std::string& name) {
    const Result<std::string> self = executablePath();
    return joinPath({directoryPart(*self), "..", "test-tools", name + ".exe"});
}

// Open handles of this process, counted by trying every small handle
// value (under Wine, GetProcessHandleCount does not follow them).
inline DWORD openHandleCount() {
    DWORD count = 0;
    for (std::uintptr_t value = 4; value < 0x4000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

}  // namespace qiv::win::testing
