// The console's set-up for the run and the closing key prompt.
#include "win/console.hpp"

#include "core/messages.hpp"
#include "win/console_control.hpp"
#include "win/console_modes.hpp"
#include "win/late_bind.hpp"
#include "win/standard_output.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win {

void setupConsole() {
    installConsoleControl();
    rememberInputMode();
    const UINT before = GetConsoleOutputCP();  // 0 without a console
    if (late::SetConsoleOutputCP(CP_UTF8) && before != 0 && before != CP_UTF8) {
        rememberCodePage(before, late::SetConsoleOutputCP.get());
    }
    late::SetConsoleTitleW(toWide(messages::kWindowTitle).c_str());
}

void pause() {
    writeOut(messages::kKeyPrompt);
    late::_getch();
    writeOut("\n");
}

}  // namespace qiv::win
