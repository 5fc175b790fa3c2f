// Not part of the program's interface: the loading and lookup path of the
// late bindings, reachable by the tests with a library and a name of their
// choosing (a missing one shows the failure line), and the seam that makes
// the loading take the road of systems without LOAD_LIBRARY_SEARCH_SYSTEM32.
// The program itself never calls these.
#pragma once

#include <string_view>

#include "win/late_bind.hpp"

namespace qiv::win {

enum class LibrarySearch {
    SystemDirectory,  // only the system directory's copy
    StandardOrder,    // the system's standard search order
    AlreadyLoaded,    // GetModuleHandleW: nothing is loaded
};

// How a library from the system directory is loaded.
enum class SystemLibraryLoading {
    // LOAD_LIBRARY_SEARCH_SYSTEM32 when the system has
    // SetDefaultDllDirectories, else by full path; the program's way.
    BySystemSupport,
    // By full path, as on Windows 7 without the update (kernel32 as
    // already loaded).
    ByFullPath,
};

// Every later load in this process takes that road.
void setSystemLibraryLoadingForTest(SystemLibraryLoading loading);

// Loads `library` and looks up `function` as a late binding would, fresh
// (no binding of the table is used or changed), and fails the same way:
// one line on standard error, exit status 2.
late_binding::AnyFunction resolveForTest(std::string_view library, LibrarySearch search, std::string_view function);

}  // namespace qiv::win
