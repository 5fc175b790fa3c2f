// The console: the program's single output path, set-up and key prompt.
#pragma once

#include <string_view>

namespace qiv::win {

// Writes UTF-8 text to standard output: as UTF-16 through WriteConsoleW
// when standard output is a console (decided once), as the bytes
// unchanged otherwise.
void writeOut(std::string_view utf8);

// The same for standard error (flag parser, failed late binding).
void writeErr(std::string_view utf8);

// Output code page 65001 and the window title; failures are ignored. The
// output code page and the console's input mode found before are
// remembered for restoreConsole. The console control handler is put in
// place first (console_control.hpp).
void setupConsole();

// Puts back the output code page that setupConsole found, once (nothing
// when setupConsole changed nothing), and the console's input mode it
// found, on every call (the key prompt sets it to 0 while it waits).
// Called on every way out of the process (never while the console is
// still shared with the utility), so that the window that started the
// program is left as it was; safe from the console control handler's
// thread.
void restoreConsole();

// "\n按任意键退出...", one key without echo, then a line feed.
void pause();

}  // namespace qiv::win
