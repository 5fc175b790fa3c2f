// The entry: libraries only from the system directory, then the program.
#include "core/command_line.hpp"
#include "modes/modes.hpp"
#include "real_system.hpp"
#include "win/base/console_modes.hpp"
#include "win/console/console_control.hpp"
#include "win/process/process_info.hpp"

int main() {
    qiv::restrictLibrarySearch();
    const int status = qiv::runProgram(qiv::splitCommandLine(qiv::win::commandLine()), qiv::realSystem());
    // Every mode has returned: the utility, if it ran, has ended.
    qiv::win::restoreConsole();
    // A handler waiting after the window's close may end the process now.
    qiv::win::runFinished();
    return status;
}
