// Not part of the program's interface: the resolution path of the late
// bindings, reachable by the test tools with a library and a name of
// their choosing (a missing one shows the failure line). The program
// itself never calls it.
#pragma once

#include <cstdint>
#include <string_view>

namespace qiv::win {

enum class LibrarySearch {
    SystemDirectory,  // LOAD_LIBRARY_SEARCH_SYSTEM32
    StandardOrder,    // flags 0
};

// Loads `library` and looks up `function` as a late binding would, and
// fails the same way: one line on standard error, exit status 2.
std::uintptr_t resolveForTest(std::string_view library, LibrarySearch search, std::string_view function);

}  // namespace qiv::win
