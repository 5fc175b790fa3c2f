// The library table of the late bindings. It and the function table in
// the header are the program's only global state that changes (the folder
// calls' table, folder_calls.hpp, never does in the program).
#include "win/base/late_bind.hpp"

#include <iterator>

#include "win/base/library_loading.hpp"

namespace qiv::win {
namespace {

using late_binding::LibraryBinding;
using late_binding::LibrarySearch;
using late_binding::WithoutSearchFlag;

// In the order of Library.
LibraryBinding libraries[] = {
    {"kernel32.dll", LibrarySearch::SystemFolder, WithoutSearchFlag::AlreadyLoaded},
    {"shell32.dll", LibrarySearch::SystemFolder},
    {"advapi32.dll", LibrarySearch::SystemFolder},
    {"ole32.dll", LibrarySearch::SystemFolder},
    // msvcrt.dll is a known DLL: the standard search takes the system's copy.
    {"msvcrt.dll", LibrarySearch::StandardOrder},
    {"ntdll.dll", LibrarySearch::AlreadyLoaded},
};

static_assert(std::size(libraries) == static_cast<std::size_t>(Library::Ntdll) + 1);

}  // namespace

late_binding::AnyFunction late_binding::bind(Library library, const char* name, Need need) {
    return lookUp(libraries[static_cast<std::size_t>(library)], name, need, SystemLibraryLoading::BySystemSupport);
}

}  // namespace qiv::win
