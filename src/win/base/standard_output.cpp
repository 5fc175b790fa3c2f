// The program's output path: UTF-16 through WriteConsoleW on a real
// console, so that Chinese text shows whatever the code page; the UTF-8
// bytes unchanged through WriteFile to a file or a pipe.
#include "win/base/standard_output.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {
namespace {

enum class Target { Console, File };

Target targetOf(DWORD standardHandle) {
    const HANDLE handle = GetStdHandle(standardHandle);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return Target::File;
    if (GetFileType(handle) != FILE_TYPE_CHAR || !GetConsoleMode(handle, &mode)) return Target::File;
    return Target::Console;
}

// Decided once per stream, at its first write.
Target outputTarget() {
    static const Target target = targetOf(STD_OUTPUT_HANDLE);
    return target;
}

Target errorTarget() {
    static const Target target = targetOf(STD_ERROR_HANDLE);
    return target;
}

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void writeConsole(HANDLE handle, std::string_view utf8) {
    writeConsoleChunks(toWide(utf8), [handle](std::wstring_view chunk) {
        DWORD written = 0;
        if (!WriteConsoleW(handle, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr)) {
            return ConsoleWriteOutcome{0, GetLastError()};
        }
        return ConsoleWriteOutcome{written, 0};
    });
}

// Stops on a failed write: there is nowhere left to report it.
void writeFile(HANDLE handle, std::string_view bytes) {
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(handle, next, chunk, &written, nullptr) || written == 0) return;
        next += written;
        left -= written;
    }
}

void write(DWORD standardHandle, Target target, std::string_view utf8) {
    if (utf8.empty()) return;
    const HANDLE handle = GetStdHandle(standardHandle);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    if (target == Target::Console) {
        writeConsole(handle, utf8);
    } else {
        writeFile(handle, utf8);
    }
}

}  // namespace

void writeConsoleChunks(std::wstring_view text, const ConsoleWriter& write) {
    std::size_t most = kMostUnitsPerConsoleWrite;
    while (!text.empty()) {
        std::size_t chunk = std::min(most, text.size());
        // A surrogate pair stays within one call, even at one unit a call.
        if (chunk < text.size() && isHighSurrogate(text[chunk - 1]) && isLowSurrogate(text[chunk])) {
            chunk = chunk > 1 ? chunk - 1 : 2;
        }
        const ConsoleWriteOutcome outcome = write(text.substr(0, chunk));
        if (outcome.error == ERROR_NOT_ENOUGH_MEMORY) {
            if (most == 1) return;
            most = std::max<std::size_t>(chunk / 2, 1);
            continue;
        }
        if (outcome.error != 0 || outcome.written == 0) return;
        text.remove_prefix(std::min(outcome.written, chunk));
    }
}

void writeOut(std::string_view utf8) { write(STD_OUTPUT_HANDLE, outputTarget(), utf8); }

void writeErr(std::string_view utf8) { write(STD_ERROR_HANDLE, errorTarget(), utf8); }

}  // namespace qiv::win
