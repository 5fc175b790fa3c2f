// A stand-in for the Plug and Play utility, for the tests only (Wine has
// none). It appends to a record file what it received, prints configured
// bytes and exits with a configured code.
//
// The configuration is a text file named by QIV_STANDIN_CONFIG, one
// directive a line:
//   record PATH    append the record of this run to PATH
//   out HEX        write these bytes to standard output
//   err HEX        write these bytes to standard error
//   exit N         exit with N (decimal, 32 bits)
//   mark PATH      create the empty file PATH now (a sign of life that
//                  needs no end of the run)
//   sleep MS       wait MS milliseconds (a Ctrl+C meanwhile ends the
//                  stand-in as the system's default handling does)
//   type TEXT      put presses of the keys of TEXT, then Enter, into the
//                  console's input buffer, where Windows' console keeps
//                  keys typed while nothing reads them (Wine's console in
//                  a terminal leaves them in the terminal until a read)
//   probe VALUE    record which file the handle VALUE (decimal) names here
//   challenge      try, as another program of the user would, to take the
//                  install folder away: rename it, open it for deletion;
//                  then list it and read the first file seen
//   swap NAME TARGET  replace the folder NAME in the install folder by a
//                  host symbolic link to TARGET (a host path), under Wine
// out and err are written in their order, each straight to its handle,
// so that on one shared pipe they arrive in that order.
//
// The record of a run, one item a line:
//   run
//   image PATH             the file this process was started from
//   commandline TEXT       the raw command line
//   arg TEXT               each argument as the C runtime splits it
//   cwd TEXT               the current folder
//   stdin nul|other        whether standard input is the null device
//   seen RELATIVE          each file under the folder of the third
//                          argument (the install folder), while running
//   probe VALUE PATH|none  for each probe directive
//   challenge rename CODE  the error of renaming the install folder (0: done,
//                          and renamed back)
//   challenge delete CODE  the error of opening it with DELETE access
//   challenge list CODE    the error of listing it (0: listed)
//   challenge read CODE    the error of reading the first file seen
//   swap NAME ok|failed    for each swap directive
//   end
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_text.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/tool_start.hpp"
#include "win/base/file_system.hpp"
#include "win/base/handle.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

namespace {

using qiv::win::fromWide;
using qiv::win::toWide;

constexpr int kNoConfiguration = 99;

void writeAll(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD wrote = 0;
        if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr)) return;
        bytes.remove_prefix(wrote);
    }
}

std::string fromHex(std::string_view hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) break;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// The null device shows as a character device that is no console and is
// at its end at once.
bool inputIsNull() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(input) != FILE_TYPE_CHAR) return false;
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) return false;
    char byte = 0;
    DWORD got = 1;
    return ReadFile(input, &byte, 1, &got, nullptr) && got == 0;
}

void listFiles(const std::string& root, const std::string& relative, std::string& record) {
    WIN32_FIND_DATAW found{};
    const std::string folder = relative.empty() ? root : qiv::joinPath({root, relative});
    qiv::win::FindHandle search(FindFirstFileW(toWide(qiv::joinPath({folder, "*"})).c_str(), &found));
    if (!search.valid()) return;
    do {
        const std::string name = fromWide(found.cFileName);
        if (name == "." || name == "..") continue;
        const std::string path = relative.empty() ? name : relative + "/" + name;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            listFiles(root, path, record);
        } else {
            record += "seen " + path + "\n";
        }
    } while (FindNextFileW(search.get(), &found));
}

std::string imagePath() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return fromWide(path);
}

// The file a handle value names in this process, if any: an inherited
// handle keeps its value.
std::string fileOfHandle(const std::string& value) {
    const auto handle =
        reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(value.c_str(), nullptr, 10)));
    std::wstring name(32768, L'\0');
    const DWORD size = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), 0);
    if (size == 0 || size >= name.size()) return "none";
    name.resize(size);
    return fromWide(name);
}

std::string lastError(bool succeeded) { return std::to_string(succeeded ? 0 : GetLastError()); }

// What another program of the same user gets when it goes for the folder.
void challenge(const std::string& folder, const std::string& firstFile, std::string& record) {
    const std::wstring path = toWide(folder);
    const std::wstring renamed = path + L"-renamed";
    const bool moved = MoveFileExW(path.c_str(), renamed.c_str(), 0) != 0;
    record += "challenge rename " + lastError(moved) + "\n";
    if (moved) MoveFileExW(renamed.c_str(), path.c_str(), 0);

    qiv::win::UniqueHandle forDeletion(CreateFileW(path.c_str(), DELETE, qiv::win::kShareAll, nullptr, OPEN_EXISTING,
                                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    record += "challenge delete " + lastError(forDeletion.valid()) + "\n";

    WIN32_FIND_DATAW found{};
    qiv::win::FindHandle search(FindFirstFileW((path + L"\\*").c_str(), &found));
    record += "challenge list " + lastError(search.valid()) + "\n";

    const std::optional<std::string> bytes = qiv::test::readFile(qiv::joinPath({folder, firstFile}));
    record += "challenge read " + lastError(!firstFile.empty() && bytes.has_value()) + "\n";
}

// Puts a host symbolic link where the folder NAME of the install folder was.
void swapForLink(const std::string& folder, const std::string& value, std::string& record) {
    const std::size_t space = value.find(' ');
    const std::string name = value.substr(0, space);
    const std::string target = space == std::string::npos ? std::string() : value.substr(space + 1);
    const std::string path = qiv::joinPath({folder, name});
    qiv::test::removeTree(path);
    const bool made = !qiv::test::exists(path) && qiv::test::makeHostSymlink(path, target);
    record += "swap " + name + (made ? " ok" : " failed") + "\n";
}

// Each character as a key press and release in the console's input
// buffer; '\r' is the Enter key.
void typeAhead(const std::wstring& keys) {
    const qiv::win::UniqueHandle input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                                   nullptr));
    if (!input) return;
    std::vector<INPUT_RECORD> records;
    for (const wchar_t key : keys) {
        for (const BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD record{};
            record.EventType = KEY_EVENT;
            record.Event.KeyEvent.bKeyDown = down;
            record.Event.KeyEvent.wRepeatCount = 1;
            record.Event.KeyEvent.wVirtualKeyCode = key == L'\r' ? VK_RETURN : static_cast<WORD>(towupper(key));
            record.Event.KeyEvent.uChar.UnicodeChar = key;
            records.push_back(record);
        }
    }
    DWORD written = 0;
    WriteConsoleInputW(input.get(), records.data(), static_cast<DWORD>(records.size()), &written);
}

}  // namespace

int main() {
    const std::string configPath = qiv::test::environmentValue("QIV_STANDIN_CONFIG");
    if (configPath.empty()) {
        writeAll(GetStdHandle(STD_ERROR_HANDLE), "pnputil stand-in: QIV_STANDIN_CONFIG is not set\n");
        return kNoConfiguration;
    }

    const std::vector<std::string> arguments = qiv::test::toolArguments();

    std::string record = "run\n";
    record += "image " + imagePath() + "\n";
    record += "commandline " + fromWide(GetCommandLineW()) + "\n";
    for (const std::string& argument : arguments) record += "arg " + argument + "\n";
    record += "cwd " + qiv::test::currentFolder() + "\n";
    record += std::string("stdin ") + (inputIsNull() ? "nul" : "other") + "\n";
    const std::string installFolder = arguments.size() > 2 ? qiv::directoryPart(arguments[2]) : std::string();
    const std::size_t seenFrom = record.size();
    if (arguments.size() > 2) listFiles(installFolder, "", record);
    std::string firstSeen;
    if (const std::size_t seen = record.find("seen ", seenFrom); seen != std::string::npos) {
        firstSeen = record.substr(seen + 5, record.find('\n', seen) - seen - 5);
    }

    std::uint32_t exitCode = 0;
    std::string recordPath;
    const std::string config = qiv::test::readFile(configPath).value_or("");
    std::size_t start = 0;
    while (start < config.size()) {
        std::size_t end = config.find('\n', start);
        if (end == std::string::npos) end = config.size();
        std::string line = config.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (word == "record") {
            recordPath = value;
        } else if (word == "out") {
            writeAll(GetStdHandle(STD_OUTPUT_HANDLE), fromHex(value));
        } else if (word == "err") {
            writeAll(GetStdHandle(STD_ERROR_HANDLE), fromHex(value));
        } else if (word == "probe") {
            record += "probe " + value + " " + fileOfHandle(value) + "\n";
        } else if (word == "challenge") {
            challenge(installFolder, firstSeen, record);
        } else if (word == "swap") {
            swapForLink(installFolder, value, record);
        } else if (word == "mark") {
            const qiv::win::UniqueHandle marked(CreateFileW(toWide(value).c_str(), GENERIC_WRITE, 0, nullptr,
                                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        } else if (word == "type") {
            typeAhead(toWide(value) + L"\r");
        } else if (word == "sleep") {
            Sleep(static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10)));
        } else if (word == "exit") {
            exitCode = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        }
    }

    record += "end\n";
    if (!recordPath.empty()) {
        qiv::win::UniqueHandle file(CreateFileW(toWide(recordPath).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) writeAll(file.get(), record);
    }
    // ExitProcess keeps all 32 bits; main's int would too, but say it plainly.
    ExitProcess(exitCode);
}
