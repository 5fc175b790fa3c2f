// File-system operations. Paths arrive as the program's UTF-8 text and go
// to the system in \\?\ form; error messages show the program's text.
#include "win/file_system.hpp"

#include <algorithm>
#include <vector>

#include "core/extended_path.hpp"
#include "core/names.hpp"
#include "core/path_text.hpp"
#include "win/folder_listing.hpp"
#include "win/growing_buffer.hpp"
#include "win/system_error.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

// The system would read a path with an embedded NUL only up to the NUL:
// such a path names nothing.
bool hasEmbeddedNul(const std::wstring& path) { return path.find(L'\0') != std::wstring::npos; }

std::string currentDirectory() {
    const std::optional<std::wstring> folder =
        fillGrowingBuffer([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
    return folder ? fromWide(*folder) : std::string();
}

}  // namespace

std::wstring extendedPath(std::string_view path) {
    const std::string current = dependsOnCurrentDirectory(path) ? currentDirectory() : std::string();
    return toWide(extendedPathText(path, current));
}

std::wstring listingPattern(std::string_view folder) { return childPath(extendedPath(folder), L"*"); }

bool pathExists(std::string_view path) {
    // An empty path names nothing (resolved, it would be the current
    // folder): an unknown system directory gives an empty utility path.
    if (path.empty()) return false;
    const std::wstring target = extendedPath(path);
    if (hasEmbeddedNul(target)) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data) != 0;
}

Status makeDirectories(std::string_view path) {
    // The folder and its ancestors, deepest first; the walk goes up until a
    // creation succeeds or finds a folder, then comes back down.
    std::vector<std::string> chain{cleanPath(path)};
    std::size_t level = 0;
    bool descending = false;
    while (true) {
        const std::string& folder = chain[level];
        const std::wstring target = extendedPath(folder);
        if (hasEmbeddedNul(target)) return osError("mkdir", folder, ERROR_INVALID_NAME);
        DWORD code = ERROR_SUCCESS;
        if (!CreateDirectoryW(target.c_str(), nullptr)) code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_ACCESS_DENIED) {
            // Fine when it is a folder already (a drive root reports access denied).
            const DWORD attributes = GetFileAttributesW(target.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) code = ERROR_SUCCESS;
        }
        if (code == ERROR_SUCCESS) {
            if (level == 0) return Status::success();
            --level;
            descending = true;
            continue;
        }
        if (!descending && (code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND)) {
            std::string parent = directoryPart(folder);
            if (parent != folder && parent != "." && !parent.empty()) {
                ++level;
                chain.push_back(std::move(parent));
                continue;
            }
        }
        return osError("mkdir", folder, code);
    }
}

Result<UniqueHandle> createFile(std::string_view path) {
    const std::wstring target = extendedPath(path);
    if (hasEmbeddedNul(target)) return osError("open", path, ERROR_INVALID_NAME);
    // Write access only, shared with no one: nothing reads the file back,
    // and nobody else reads, renames or deletes it while it is written.
    UniqueHandle file(
        CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return osError("open", path, GetLastError());
    return file;
}

Status writeAll(const UniqueHandle& file, std::string_view path, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes, chunk, &written, nullptr)) return osError("write", path, GetLastError());
        if (written == 0) return osError("write", path, ERROR_WRITE_FAULT);
        bytes += written;
        size -= written;
    }
    return Status::success();
}

}  // namespace qiv::win
