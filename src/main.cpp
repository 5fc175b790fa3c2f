// The entry: libraries only from the system directory, then the program.
#include "core/command_line.hpp"
#include "modes/modes.hpp"
#include "real_system.hpp"
#include "win/console.hpp"
#include "win/late_bind.hpp"
#include "win/process_info.hpp"
#include "win/windows.hpp"

namespace {

// No library that a system function loads for the program (the elevation
// path loads several) may come from the program's folder, which others may
// be able to write. Windows 7 has the function only with an update.
void restrictLibrarySearch() {
    const auto setDefault = qiv::win::late::SetDefaultDllDirectories.find();
    if (setDefault != nullptr) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

int main() {
    restrictLibrarySearch();
    const int status = qiv::runProgram(qiv::splitCommandLine(qiv::win::commandLine()), qiv::realSystem());
    // Every mode has returned: the utility, if it ran, has ended.
    qiv::win::restoreConsole();
    return status;
}
