// Shared by the Windows-edge tests: where the test tools are, how many
// handles this process holds, and reading a report file.
#pragma once

#include <cstdint>
#include <string>

#include "core/path_text.hpp"
#include "win/handle.hpp"
#include "win/process_info.hpp"
#include "win/wide.hpp"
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

// The whole file, or what could be read of it (nothing when it is missing).
inline std::string readWhole(const std::string& path) {
    UniqueHandle file(CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (file && ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

}  // namespace qiv::win::testing
