// What Ctrl+C and Ctrl+Break do, moment by moment of a run, in portable
// terms: the run modes say which moment it is, the Windows edge acts on it.
// Closing the window ends the run at once at EndTheRun and AwaitTheKey; at
// the other two moments it stops the run as a Ctrl+C at StopTheWork does,
// and the Windows edge waits, bounded, for the run to end.
#pragma once

namespace qiv {

enum class Interrupts {
    // The console is put back and the process ends where it
    // stands: nothing is left half done that the run would have removed.
    EndTheRun,
    // The work in hand (the extraction) stops at its next step; the run
    // then removes what it made and ends.
    StopTheWork,
    // The utility, which shares the console, takes them and ends as it
    // sees fit; the program waits on and finishes the run as after any
    // other ending of the utility. Begins once the utility exists (the
    // process runner switches to it). Closing the window ends the utility
    // at once: the run then prints the verdict, removes its folder and
    // ends.
    LeaveToTheUtility,
    // The key prompt, the run's last step: only a key ends it. The prompt
    // reads the keyboard with processed input off, so a Ctrl+C pressed at
    // it is a key; one that still comes as an event was pressed earlier
    // and delivered late (the console sends it to each of its processes,
    // on a thread of its own), often one meant for the utility. It is
    // ignored, so that the window does not close before the verdict is
    // read. Ctrl+Break ends the run as at EndTheRun.
    AwaitTheKey,
};

// The exit status of a run that a Ctrl+C or Ctrl+Break ended, the one the
// system gives a process that its default handling ends
// (STATUS_CONTROL_C_EXIT).
inline constexpr int kInterruptedExitStatus = static_cast<int>(0xC000013Au);

}  // namespace qiv
