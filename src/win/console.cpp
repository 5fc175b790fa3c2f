// The program's output path: UTF-16 through WriteConsoleW on a real
// console, so that Chinese text shows whatever the code page; the UTF-8
// bytes unchanged through WriteFile to a file or a pipe.
#include "win/console.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "core/messages.hpp"
#include "win/console_chunks.hpp"
#include "win/console_control.hpp"
#include "win/handle.hpp"
#include "win/late_bind.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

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

// The output code page to put back at the end; 0 for none. Set only after
// SetConsoleOutputCP has been bound and called, so restoring it from a
// failed binding's exit never needs a binding of its own, nor does the
// console control handler, which restores it from a thread of its own.
std::atomic<UINT>& codePageToRestore() {
    static std::atomic<UINT> codePage{0};
    return codePage;
}

// The console's input mode as set-up found it; negative for none (no
// console).
std::atomic<std::int64_t>& inputModeToRestore() {
    static std::atomic<std::int64_t> mode{-1};
    return mode;
}

// The console's input buffer, whatever standard input is: the key prompt's
// _getch reads it through a handle of its own and sets its mode to 0 while
// it waits, so a process that ends there leaves the shared console without
// line input and echo unless the mode is put back.
UniqueHandle openConsoleInput() {
    return UniqueHandle(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
}

void setupConsole() {
    installConsoleControl();
    const UniqueHandle input = openConsoleInput();
    DWORD mode = 0;
    if (input && GetConsoleMode(input.get(), &mode)) inputModeToRestore() = mode;
    const UINT before = GetConsoleOutputCP();  // 0 without a console
    if (late::SetConsoleOutputCP(CP_UTF8) && before != 0 && before != CP_UTF8) codePageToRestore() = before;
    late::SetConsoleTitleW(toWide(messages::kWindowTitle).c_str());
}

void restoreConsole() {
    const UINT codePage = codePageToRestore().exchange(0);
    if (codePage != 0) late::SetConsoleOutputCP(codePage);
    // On every call, not once: the key prompt can come after the restore
    // that precedes the relaunch (a refused request), and a Ctrl+Break
    // there ends the process inside _getch.
    const std::int64_t mode = inputModeToRestore().load();
    if (mode < 0) return;
    const UniqueHandle input = openConsoleInput();
    if (input) SetConsoleMode(input.get(), static_cast<DWORD>(mode));
}

void pause() {
    writeOut(messages::kKeyPrompt);
    late::_getch();
    writeOut("\n");
}

}  // namespace qiv::win
