// What the program changes of the console, and how it is put back. Below
// the console's set-up and its control handler, which both put it back,
// as does a failed late binding.
#pragma once

namespace qiv::win {

// Remembers the console's input mode for restoreConsole (nothing without
// a console).
void rememberInputMode();

// Output code page 65001; the one it replaces is remembered for
// restoreConsole. A failure is ignored.
void switchOutputToUtf8();

// Puts back the output code page that switchOutputToUtf8 found, once
// (nothing when it changed nothing), and the console's input mode that
// rememberInputMode found, on every call (the key prompt sets it to 0
// while it waits). Called on every way out of the process (never while
// the console is still shared with the utility), so that the window that
// started the program is left as it was; safe from the console control
// handler's thread.
void restoreConsole();

}  // namespace qiv::win
