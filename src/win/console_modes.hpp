// What the program changed of the console, kept so that every way out can
// put it back: the output code page and the input mode. Below the late
// binding, whose failure line puts them back too, so it binds nothing
// itself: the code page goes back through the function that changed it.
#pragma once

#include "win/windows.hpp"

namespace qiv::win {

// SetConsoleOutputCP, as the set-up bound it.
using CodePageSetter = BOOL(WINAPI*)(UINT codePage);

// The output code page to put back, and the bound function that puts it
// back. Called right after the code page was changed.
void rememberCodePage(UINT codePage, CodePageSetter setCodePage);

// The console's input mode to put back.
void rememberInputMode(DWORD mode);

// Puts back the output code page, once (nothing when none was
// remembered), and the console's input mode, on every call (the key
// prompt sets it to 0 while it waits). Called on every way out of the
// process (never while the console is still shared with the utility), so
// that the window that started the program is left as it was; safe from
// the console control handler's thread.
void restoreConsole();

// The console's input buffer, whatever standard input is: the key
// prompt's _getch reads it through a handle of its own and sets its mode
// to 0 while it waits, so a process that ends there leaves the shared
// console without line input and echo unless the mode is put back.
HANDLE openConsoleInput();

}  // namespace qiv::win
