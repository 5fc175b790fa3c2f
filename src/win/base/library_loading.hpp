// Loading a system library and looking up one of its functions, for the
// late bindings: the one road that the program's table and the tests'
// probe both take. A required function that cannot be bound writes the
// failure line and ends the process; an optional one gives null.
#pragma once

#include "win/base/late_bind.hpp"
#include "win/base/windows.hpp"

namespace qiv::win::late_binding {

enum class LibrarySearch {
    SystemFolder,   // only the system directory's copy
    StandardOrder,  // the system's standard search order
    AlreadyLoaded,  // GetModuleHandleW: nothing is loaded
};

// Where LOAD_LIBRARY_SEARCH_SYSTEM32 is unknown: kernel32 is in every
// process already; the others are named by their full path.
enum class WithoutSearchFlag { AlreadyLoaded, FullPath };

// How a library from the system directory is loaded.
enum class SystemLibraryLoading {
    // LOAD_LIBRARY_SEARCH_SYSTEM32 when the system has
    // SetDefaultDllDirectories, else by full path; the program's way.
    BySystemSupport,
    // By full path, as on Windows 7 without the update (kernel32 as
    // already loaded).
    ByFullPath,
};

// One library and, once loaded, its module.
struct LibraryBinding {
    const char* fileName;
    LibrarySearch search;
    WithoutSearchFlag withoutSearchFlag = WithoutSearchFlag::FullPath;
    HMODULE module = nullptr;
};

// The address of `name` in `library`, loading the library first if it is
// not loaded yet.
AnyFunction lookUp(LibraryBinding& library, const char* name, Need need, SystemLibraryLoading loading);

}  // namespace qiv::win::late_binding
