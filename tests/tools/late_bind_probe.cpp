// Resolves one system function the way the program's late bindings do,
// for the tests of the loading rule and the failure line:
//   late_bind_probe LIBRARY system|standard|loaded FUNCTION [full-path] [optional] [setup]
// "full-path" loads system libraries as on systems without
// LOAD_LIBRARY_SEARCH_SYSTEM32; "optional" binds the function as an
// optional one; "setup" sets up the console first (its code page is then
// restored on the way out). When the function is found the probe prints
// "resolved " and the full path of the file it was found in; an optional
// function that cannot be bound prints "absent"; otherwise the binding's
// own failure path writes its line to standard error and exits with 2.
#include <cstring>
#include <string>

#include "win/base/console_modes.hpp"
#include "win/base/late_bind_probe.hpp"
#include "win/base/standard_output.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/console/console.hpp"

int main(int argc, char** argv) {
    using namespace qiv::win;
    using namespace qiv::win::late_binding;
    bool usage = argc < 4;
    SystemLibraryLoading loading = SystemLibraryLoading::BySystemSupport;
    Need need = Need::Required;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "full-path") == 0) {
            loading = SystemLibraryLoading::ByFullPath;
        } else if (std::strcmp(argv[i], "optional") == 0) {
            need = Need::Optional;
        } else if (std::strcmp(argv[i], "setup") == 0) {
            setupConsole();
        } else {
            usage = true;
        }
    }
    if (usage) {
        writeErr("usage: late_bind_probe LIBRARY system|standard|loaded FUNCTION [full-path] [optional] [setup]\n");
        return 64;
    }
    LibrarySearch search = LibrarySearch::SystemFolder;
    if (std::strcmp(argv[2], "standard") == 0) search = LibrarySearch::StandardOrder;
    if (std::strcmp(argv[2], "loaded") == 0) search = LibrarySearch::AlreadyLoaded;

    const AnyFunction found = resolveForTest(argv[1], search, argv[3], need, loading);
    if (found == nullptr) {
        writeOut("absent\n");
        return 0;
    }
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(found), &module)) {
        return 66;
    }
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
    writeOut("resolved " + fromWide(path) + "\n");
    return 0;
}
