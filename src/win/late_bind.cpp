// Loading the libraries of the late bindings and looking up their
// functions. The library table here and the function table in the header
// are the program's only global state.
#include "win/late_bind.hpp"

#include <iterator>
#include <optional>
#include <string>

#include "core/messages.hpp"
#include "win/console.hpp"
#include "win/growing_buffer.hpp"
#include "win/late_bind_probe.hpp"
#include "win/system_error.hpp"
#include "win/wide.hpp"

namespace qiv::win {
namespace {

// Where LOAD_LIBRARY_SEARCH_SYSTEM32 is unknown: kernel32 is in every
// process already; the others are named by their full path.
enum class WithoutSearchFlag { AlreadyLoaded, FullPath };

struct LibraryBinding {
    const char* fileName;
    LibrarySearch search;
    WithoutSearchFlag withoutSearchFlag = WithoutSearchFlag::FullPath;
    HMODULE module = nullptr;
};

// In the order of Library.
LibraryBinding libraries[] = {
    {"kernel32.dll", LibrarySearch::SystemDirectory, WithoutSearchFlag::AlreadyLoaded},
    {"shell32.dll", LibrarySearch::SystemDirectory},
    {"advapi32.dll", LibrarySearch::SystemDirectory},
    // msvcrt.dll is a known DLL: the standard search takes the system's copy.
    {"msvcrt.dll", LibrarySearch::StandardOrder},
    {"ntdll.dll", LibrarySearch::AlreadyLoaded},
};

static_assert(std::size(libraries) == static_cast<std::size_t>(Library::Ntdll) + 1);

SystemLibraryLoading systemLibraryLoading = SystemLibraryLoading::BySystemSupport;

[[noreturn]] void failBinding(const std::string& what, DWORD code) {
    writeErr(what + ": " + systemMessage(code) + "\n");
    restoreConsole();
    ExitProcess(2);
}

// The flag came with SetDefaultDllDirectories (Windows 8, and Windows 7
// with update KB2533623); without it LoadLibraryExW rejects the flag.
// Start-up asks the same question before it restricts the search.
bool searchFlagSupported() {
    if (systemLibraryLoading == SystemLibraryLoading::ByFullPath) return false;
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel != nullptr && GetProcAddress(kernel, "SetDefaultDllDirectories") != nullptr;
}


HMODULE loadFromSystemDirectory(const LibraryBinding& library, DWORD& code) {
    const std::wstring fileName = toWide(library.fileName);
    HMODULE module = nullptr;
    if (searchFlagSupported()) {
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

void load(LibraryBinding& library) {
    DWORD code = 0;
    switch (library.search) {
        case LibrarySearch::SystemDirectory:
            library.module = loadFromSystemDirectory(library, code);
            break;
        case LibrarySearch::StandardOrder:
            library.module = LoadLibraryExW(toWide(library.fileName).c_str(), nullptr, 0);
            if (library.module == nullptr) code = GetLastError();
            break;
        case LibrarySearch::AlreadyLoaded:
            library.module = GetModuleHandleW(toWide(library.fileName).c_str());
            if (library.module == nullptr) code = GetLastError();
            break;
    }
    if (library.module == nullptr) failBinding(std::string(messages::kFailedToLoad) + library.fileName, code);
}

late_binding::AnyFunction lookUp(LibraryBinding& library, const char* name, late_binding::IfMissing ifMissing) {
    if (library.module == nullptr) load(library);
    const FARPROC address = GetProcAddress(library.module, name);
    if (address == nullptr) {
        const DWORD code = GetLastError();
        if (ifMissing == late_binding::IfMissing::GiveNull) return nullptr;
        failBinding(messages::kFailedToFind + std::string(name) + messages::kProcedureIn + library.fileName, code);
    }
    return reinterpret_cast<late_binding::AnyFunction>(address);
}

}  // namespace

late_binding::AnyFunction late_binding::bind(Library library, const char* name, IfMissing ifMissing) {
    return lookUp(libraries[static_cast<std::size_t>(library)], name, ifMissing);
}

void setSystemLibraryLoadingForTest(SystemLibraryLoading loading) { systemLibraryLoading = loading; }

late_binding::AnyFunction resolveForTest(std::string_view library, LibrarySearch search, std::string_view function) {
    const std::string libraryName(library);
    const std::string functionName(function);
    const bool isKernel = libraryName == "kernel32.dll";
    LibraryBinding binding{libraryName.c_str(), search,
                           isKernel ? WithoutSearchFlag::AlreadyLoaded : WithoutSearchFlag::FullPath};
    return lookUp(binding, functionName.c_str(), late_binding::IfMissing::Fail);
}

}  // namespace qiv::win
