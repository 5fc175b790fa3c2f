#include "win/base/library_loading.hpp"

#include <optional>
#include <string>

#include "core/messages.hpp"
#include "win/base/console_modes.hpp"
#include "win/base/growing_buffer.hpp"
#include "win/base/standard_output.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"

namespace qiv::win::late_binding {
namespace {

[[noreturn]] void failBinding(const std::string& what, DWORD code) {
    writeErr(what + ": " + systemMessage(code) + "\n");
    restoreConsole();
    ExitProcess(2);
}

// The flag came with SetDefaultDllDirectories (Windows 8, and Windows 7
// with update KB2533623); without it LoadLibraryExW rejects the flag.
// Start-up asks the same question before it restricts the search.
bool searchFlagSupported(SystemLibraryLoading loading) {
    if (loading == SystemLibraryLoading::ByFullPath) return false;
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel != nullptr && GetProcAddress(kernel, "SetDefaultDllDirectories") != nullptr;
}

HMODULE loadFromSystemFolder(const LibraryBinding& library, SystemLibraryLoading loading, DWORD& code) {
    const std::wstring fileName = toWide(library.fileName);
    HMODULE module = nullptr;
    if (searchFlagSupported(loading)) {
        module = LoadLibraryExW(fileName.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    } else if (library.withoutSearchFlag == WithoutSearchFlag::AlreadyLoaded) {
        module = GetModuleHandleW(fileName.c_str());
    } else {
        const std::optional<std::wstring> folder =
            fillGrowingBuffer([](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); });
        if (!folder) {
            code = GetLastError();
            return nullptr;
        }
        // With a full path, the library's own dependencies are searched
        // for from its folder, the system directory, first.
        module = LoadLibraryExW((*folder + L"\\" + fileName).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (module == nullptr) code = GetLastError();
    return module;
}

// The module, or null with the system's error code.
HMODULE load(const LibraryBinding& library, SystemLibraryLoading loading, DWORD& code) {
    HMODULE module = nullptr;
    switch (library.search) {
        case LibrarySearch::SystemFolder: return loadFromSystemFolder(library, loading, code);
        case LibrarySearch::StandardOrder: module = LoadLibraryExW(toWide(library.fileName).c_str(), nullptr, 0); break;
        case LibrarySearch::AlreadyLoaded: module = GetModuleHandleW(toWide(library.fileName).c_str()); break;
    }
    if (module == nullptr) code = GetLastError();
    return module;
}

}  // namespace

AnyFunction lookUp(LibraryBinding& library, const char* name, Need need, SystemLibraryLoading loading) {
    if (library.module == nullptr) {
        DWORD code = 0;
        library.module = load(library, loading, code);
        if (library.module == nullptr) {
            if (need == Need::Optional) return nullptr;
            failBinding(std::string(messages::kFailedToLoad) + library.fileName, code);
        }
    }
    const FARPROC address = GetProcAddress(library.module, name);
    if (address == nullptr) {
        const DWORD code = GetLastError();
        if (need == Need::Optional) return nullptr;
        failBinding(messages::kFailedToFind + std::string(name) + messages::kProcedureIn + library.fileName, code);
    }
    return reinterpret_cast<AnyFunction>(address);
}

}  // namespace qiv::win::late_binding
