// Resolves one system function the way the program's late bindings do,
// for the tests of the failure line:
//   late_bind_probe LIBRARY system|standard FUNCTION
// prints "resolved" when the function is found; otherwise the binding's
// own failure path writes its line to standard error and exits with 2.
#include <cstring>

#include "win/console.hpp"
#include "win/late_bind_probe.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        qiv::win::writeErr("usage: late_bind_probe LIBRARY system|standard FUNCTION\n");
        return 64;
    }
    const auto search = std::strcmp(argv[2], "standard") == 0 ? qiv::win::LibrarySearch::StandardOrder
                                                              : qiv::win::LibrarySearch::SystemDirectory;
    if (qiv::win::resolveForTest(argv[1], search, argv[3]) == 0) return 65;
    qiv::win::writeOut("resolved\n");
    return 0;
}
