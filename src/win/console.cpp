// The console's set-up for the run and the closing key prompt.
#include "win/console.hpp"

#include "core/messages.hpp"
#include "win/console_control.hpp"
#include "win/console_modes.hpp"
#include "win/late_bind.hpp"
#include "win/standard_output.hpp"
#include "win/wide.hpp"

namespace qiv::win {

void setupConsole() {
    installConsoleControl();
    rememberInputMode();
    switchOutputToUtf8();
    late::SetConsoleTitleW(toWide(messages::kWindowTitle).c_str());
}

void pause() {
    writeOut(messages::kKeyPrompt);
    late::_getch();
    writeOut("\n");
}

}  // namespace qiv::win
