// What the program changed of the console, kept so that every way out can
// put it back: the output code page and the input mode; and the console's
// input buffer, which the key prompt empties first. Below the late
// binding, whose failure line puts them back too, so it binds nothing
// itself: the code page goes back through the function that changed it.
#pragma once

namespace qiv::win {

// SetConsoleOutputCP, as the set-up bound it (BOOL WINAPI (UINT) on x64,
// written out so that callers need no system header).
using CodePageSetter = int (*)(unsigned codePage);

// The output code page to put back, and the bound function that puts it
// back. Called right after the code page was changed.
void rememberCodePage(unsigned codePage, CodePageSetter setCodePage);

// Reads the console's input mode, to put it back (nothing without a
// console).
void rememberInputMode();

// Discards what was typed into the console before now (keys pressed
// while the utility ran, which shares the console but reads NUL), so that
// the key prompt's _getch waits for a key pressed at the prompt. Nothing
// without a console.
void discardTypedAhead();

// Waits, at most `milliseconds`, until the console's input mode is 0: the
// key prompt's _getch sets it so as it begins, and a restore from another
// thread that comes before that would be undone by it. For an end at the
// key prompt, right before restoreConsole; nothing without a console, or
// when the mode found at set-up was already 0.
void awaitThePromptsInputMode(unsigned milliseconds);

// Puts back the output code page, once (nothing when none was
// remembered), and the console's input mode, on every call (the key
// prompt sets it to 0 while it waits). Called on every way out of the
// process (never while the console is still shared with the utility), so
// that the window that started the program is left as it was; safe from
// the console control handler's thread.
void restoreConsole();

}  // namespace qiv::win
