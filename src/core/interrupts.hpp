// What Ctrl+C and Ctrl+Break do, moment by moment of a run, in portable
// terms: the run modes say which moment it is, the Windows edge acts on it.
#pragma once

namespace qiv {

enum class Interrupts {
    // The output code page is put back and the process ends where it
    // stands: nothing is left half done that the run would have removed.
    EndTheRun,
    // The work in hand (the extraction) stops at its next step; the run
    // then removes what it made and ends.
    StopTheWork,
    // The utility, which shares the console, takes them and ends as it
    // sees fit; the program waits on and finishes the run as after any
    // other ending of the utility.
    LeaveToTheUtility,
};

// The exit status of a run that a Ctrl+C or Ctrl+Break ended, the one the
// system gives a process that its default handling ends
// (STATUS_CONTROL_C_EXIT).
inline constexpr int kInterruptedExitStatus = static_cast<int>(0xC000013Au);

}  // namespace qiv
