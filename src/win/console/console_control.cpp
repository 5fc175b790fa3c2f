// The console control handler. The system calls it on a thread of its own
// while the program's one flow of control goes on, so it does no more than
// it must: it records a stop (and, when the window closes, waits for the
// run to end on its own), or puts the console back and ends the process.
// Its state is the one atomic below, global because the handler takes no
// argument of ours.
#include "win/console/console_control.hpp"

#include <atomic>

#include "win/base/console_modes.hpp"
#include "win/base/windows.hpp"
#include "win/console/console_control_probe.hpp"

namespace qiv::win {
namespace {

// The moments of Interrupts, and the one a stop turns StopTheWork into.
// Ending: the handler has taken the run's end on itself and is ending the
// process; the flow of control may no longer start work that needs undoing.
enum class State { EndTheRun, StopTheWork, StopRequested, LeaveToTheUtility, AwaitTheKey, Ending };

std::atomic<State> state{State::EndTheRun};

State stateFor(Interrupts handling) {
    switch (handling) {
        case Interrupts::StopTheWork: return State::StopTheWork;
        case Interrupts::LeaveToTheUtility: return State::LeaveToTheUtility;
        case Interrupts::AwaitTheKey: return State::AwaitTheKey;
        case Interrupts::EndTheRun: break;
    }
    return State::EndTheRun;
}

// What closing the window (or a logoff, or a shutdown) makes of a moment:
// while there is work to undo, the stop that a Ctrl+C would request (at
// the utility's moment too, which the system closes as well: the run
// then removes the folder and skips the key prompt); at any other moment,
// the end.
State closingFrom(State seen) {
    switch (seen) {
        case State::StopTheWork:
        case State::StopRequested:
        case State::LeaveToTheUtility: return State::StopRequested;
        case State::EndTheRun:
        case State::AwaitTheKey:
        case State::Ending: break;
    }
    return State::Ending;
}

// Puts the console back and ends the process as an interrupted run, with
// the same status on every system (the default handling's differs on
// Wine).
[[noreturn]] void endInterrupted() {
    restoreConsole();
    ExitProcess(static_cast<UINT>(kInterruptedExitStatus));
}

}  // namespace

BOOL WINAPI onConsoleControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        State seen = state.load();
        while (true) {
            // A stop already on its way, the utility's turn, or an end
            // already under way: the program carries on.
            if (seen == State::StopRequested || seen == State::LeaveToTheUtility || seen == State::Ending) return TRUE;
            // At the key prompt a Ctrl+C event is a late one: the prompt
            // stays. (Wine in a terminal makes every Ctrl+C an event, so
            // there a key ends the prompt and a Ctrl+C does not.)
            if (seen == State::AwaitTheKey && event == CTRL_C_EVENT) return TRUE;
            const State next = seen == State::StopTheWork ? State::StopRequested : State::Ending;
            if (!state.compare_exchange_weak(seen, next)) continue;
            if (next == State::StopRequested) return TRUE;
            break;
        }
        // Claimed before the end, in one step: the flow of control cannot
        // switch to work that needs undoing (an extraction folder) between
        // this decision and the end of the process.
        // Nothing needs undoing: the end that the system's default handling
        // gives.
        endInterrupted();
    }
    // The window is closing, the user logs off or the system shuts down
    // (Windows sends the last two to services only: an interactive program
    // has been ended before). The system ends the process once the handlers
    // return, or 5 s after a close. Claimed in one step, as above.
    State seen = state.load();
    while (!state.compare_exchange_weak(seen, closingFrom(seen))) {}
    if (closingFrom(seen) == State::StopRequested) {
        // The run stops its work, removes its folder and ends the process
        // on its own, this thread with it; the wait only bounds that.
        Sleep(kClosingWaitMilliseconds);
    }
    endInterrupted();
}

void installConsoleControl() { SetConsoleCtrlHandler(onConsoleControl, TRUE); }

bool handleInterrupts(Interrupts handling) {
    State current = state.load();
    while (current != State::StopRequested && current != State::Ending) {
        if (state.compare_exchange_weak(current, stateFor(handling))) return true;
    }
    return false;
}

bool stopRequested() {
    const State current = state.load();
    return current == State::StopRequested || current == State::Ending;
}

}  // namespace qiv::win
