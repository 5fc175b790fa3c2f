// The console control handler: Ctrl+C, Ctrl+Break and the closing of the
// window, as the moment of the run asks (core/interrupts.hpp).
//
// Closing the window, a logoff or a shutdown: where there is work to undo
// (StopTheWork, a stop already requested, the utility's turn), the run
// stops as after a Ctrl+C, and skips the key prompt; while the utility
// runs, the handler ends it first. The handler then waits for the run to
// say it has cleaned up (runFinished), at most the system's own time limit
// less a margin (closing_limit.hpp); at any other moment the process ends
// at once. Either way the console is put back and the status is
// kInterruptedExitStatus.
#pragma once

#include "core/interrupts.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {

// Puts the handler in place, with Interrupts::EndTheRun. Called by
// setupConsole before it changes the output code page.
void installConsoleControl();

// From now on, Ctrl+C and Ctrl+Break do what `handling` says. Once they
// (or the closing of the window) have asked the work in hand to stop, or
// are ending the run, nothing changes any more and the answer is false:
// the run is to remove what it made and end.
bool handleInterrupts(Interrupts handling);

// The utility's moment, from the process runner: `process` is the
// utility, started suspended, and the moment becomes LeaveToTheUtility
// with the handle known to the handler, which ends the utility if the
// window closes. False, with nothing changed, once a stop has been
// requested: the runner ends the utility before it has run.
bool utilityStarted(HANDLE process);

// The utility has ended: the handler forgets its handle, which the runner
// may close once this returns (it waits while the handler is ending the
// utility through it).
void utilityEnded();

// The run has cleaned up and is about to end: a handler waiting after a
// close ends the process now.
void runFinished();

// True once a Ctrl+C or Ctrl+Break has come while the work could stop, or
// the window was closed while the run had work to undo.
bool stopRequested();

}  // namespace qiv::win
