// The console control handler: Ctrl+C, Ctrl+Break and the closing of the
// window, as the moment of the run asks (core/interrupts.hpp).
#pragma once

#include "core/interrupts.hpp"

namespace qiv::win {

// Puts the handler in place, with Interrupts::EndTheRun. Called by
// setupConsole before it changes the output code page.
void installConsoleControl();

// From now on, Ctrl+C and Ctrl+Break do what `handling` says. Once they
// have asked the work in hand to stop, or are ending the run, nothing
// changes any more and the answer is false: the run is to remove what it
// made and end.
bool handleInterrupts(Interrupts handling);

// True once a Ctrl+C or Ctrl+Break has come while the work could stop.
bool stopRequested();

}  // namespace qiv::win
