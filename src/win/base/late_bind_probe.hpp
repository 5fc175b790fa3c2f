// Not part of the program, and not linked into it: the loading and lookup
// path of the late bindings, reachable by the tests with a library and a
// name of their choosing (a missing one shows the failure line), on the
// road of the program or on that of systems without
// LOAD_LIBRARY_SEARCH_SYSTEM32.
#pragma once

#include <string_view>

#include "win/base/library_loading.hpp"

namespace qiv::win {

// Loads `library` and looks up `function` as a late binding would, fresh
// (no binding of the table is used or changed), and fails the same way: a
// required function with one line on standard error and exit status 2, an
// optional one with null.
late_binding::AnyFunction resolveForTest(std::string_view library, late_binding::LibrarySearch search,
                                         std::string_view function, late_binding::Need need,
                                         late_binding::SystemLibraryLoading loading);

}  // namespace qiv::win
