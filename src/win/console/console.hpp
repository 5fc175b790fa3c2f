// The console for the run: its set-up and the key prompt. Output goes
// through standard_output.hpp; what is changed here is put back through
// console_modes.hpp.
#pragma once

namespace qiv::win {

// Output code page 65001 and the window title; failures are ignored. The
// output code page and the console's input mode found before are
// remembered for restoreConsole. The console control handler is put in
// place first (console_control.hpp).
void setupConsole();

// "\n按任意键退出...", one key pressed after it (what was typed before is
// discarded) without echo, then a line feed.
void pause();

}  // namespace qiv::win
