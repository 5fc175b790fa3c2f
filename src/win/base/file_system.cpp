// File-system operations. Paths arrive as the program's UTF-8 text and go
// to the system in \\?\ form; error messages show the program's text.
#include "win/base/file_system.hpp"

#include <algorithm>
#include <vector>

#include "core/extended_path.hpp"
#include "core/names.hpp"
#include "core/path_text.hpp"
#include "win/base/growing_buffer.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {
namespace {

std::string currentFolder() {
    const std::optional<std::wstring> folder =
        fillGrowingBuffer([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
    return folder ? fromWide(*folder) : std::string();
}

}  // namespace

bool namesNothing(std::wstring_view text) { return text.find(L'\0') != std::wstring_view::npos; }

std::wstring extendedPath(std::string_view path) {
    const std::string current = dependsOnCurrentFolder(path) ? currentFolder() : std::string();
    return toWide(extendedPathText(path, current));
}

bool pathExists(std::string_view path) {
    // An empty path names nothing (resolved, it would be the current
    // folder): an unknown system directory gives an empty utility path.
    if (path.empty()) return false;
    const std::wstring target = extendedPath(path);
    if (namesNothing(target)) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data) != 0;
}

DWORD writeAllBytes(const UniqueHandle& file, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes, chunk, &written, nullptr)) return GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        bytes += written;
        size -= written;
    }
    return ERROR_SUCCESS;
}

}  // namespace qiv::win
