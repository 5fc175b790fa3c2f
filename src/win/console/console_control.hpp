// The console control handler: Ctrl+C, Ctrl+Break and the closing of the
// window, as the moment of the run asks (core/interrupts.hpp).
//
// Closing the window, a logoff or a shutdown: where there is work to undo
// (StopTheWork, a stop already requested, the utility's turn), the run
// stops as after a Ctrl+C, and skips the key prompt, while the handler
// waits for it to end, at most kClosingWaitMilliseconds; at any other
// moment the process ends at once. Either way the console is put back and
// the status is kInterruptedExitStatus.
#pragma once

#include "core/interrupts.hpp"

namespace qiv::win {

// The system ends the process 5 s after the closing event: the wait leaves
// it a second.
inline constexpr unsigned kClosingWaitMilliseconds = 4000;

// Puts the handler in place, with Interrupts::EndTheRun. Called by
// setupConsole before it changes the output code page.
void installConsoleControl();

// From now on, Ctrl+C and Ctrl+Break do what `handling` says. Once they
// (or the closing of the window) have asked the work in hand to stop, or
// are ending the run, nothing changes any more and the answer is false:
// the run is to remove what it made and end.
bool handleInterrupts(Interrupts handling);

// True once a Ctrl+C or Ctrl+Break has come while the work could stop, or
// the window was closed while the run had work to undo.
bool stopRequested();

}  // namespace qiv::win
