// The console's set-up for the run and the closing key prompt.
#include "win/console/console.hpp"

#include "core/messages.hpp"
#include "win/base/console_modes.hpp"
#include "win/base/late_bind.hpp"
#include "win/base/standard_output.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/console/console_control.hpp"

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
    // Only a key pressed at the prompt ends it: one pressed while the
    // utility ran would make the verdict flash past as the window closes.
    discardTypedAhead();
    late::_getch();
    writeOut("\n");
}

}  // namespace qiv::win
