// The console control handler. The system calls it on a thread of its own
// while the program's one flow of control goes on, so it does no more than
// it must: it records a stop (and, when the window closes, ends the
// utility if that runs and waits for the run to clean up), or puts the
// console back and ends the process. Its state is the one atomic below,
// global because the handler takes no argument of ours.
#include "win/console/console_control.hpp"

#include <atomic>
#include <cstdint>

#include "win/base/console_modes.hpp"
#include "win/base/windows.hpp"
#include "win/console/closing_limit.hpp"
#include "win/console/console_control_probe.hpp"

namespace qiv::win {
namespace {

// The moments of Interrupts, and the one a stop turns StopTheWork into.
// Ending: the handler has taken the run's end on itself and is ending the
// process; the flow of control may no longer start work that needs undoing.
enum class State : std::uint8_t { EndTheRun, StopTheWork, StopRequested, LeaveToTheUtility, AwaitTheKey, Ending };

// The state, in one word so that every change is one step: the moment,
// two marks, and the running utility's process handle. Only the low 32
// bits of a handle are significant (32-bit and 64-bit processes share
// them), so it fits above the marks.
struct Word {
    State state = State::EndTheRun;
    // The handler is ending the utility through the handle: the runner
    // must not close it yet.
    bool utilityLent = false;
    // The run has cleaned up and is ending.
    bool finished = false;
    std::uint32_t utility = 0;

    std::uint64_t packed() const {
        return static_cast<std::uint64_t>(state) | (utilityLent ? 0x100u : 0u) | (finished ? 0x200u : 0u) |
               (static_cast<std::uint64_t>(utility) << 32);
    }
    static Word unpacked(std::uint64_t bits) {
        return {static_cast<State>(bits & 0xFFu), (bits & 0x100u) != 0, (bits & 0x200u) != 0,
                static_cast<std::uint32_t>(bits >> 32)};
    }
};

std::atomic<std::uint64_t> word{Word{}.packed()};

// Applies `change` to the word in one step, and gives the word it found.
template <typename Change>
Word update(Change change) {
    std::uint64_t seen = word.load();
    while (true) {
        const Word before = Word::unpacked(seen);
        Word after = before;
        change(after);
        if (word.compare_exchange_weak(seen, after.packed())) return before;
    }
}

State stateFor(Interrupts handling) {
    switch (handling) {
        case Interrupts::StopTheWork: return State::StopTheWork;
        case Interrupts::LeaveToTheUtility: return State::LeaveToTheUtility;
        case Interrupts::AwaitTheKey: return State::AwaitTheKey;
        case Interrupts::EndTheRun: break;
    }
    return State::EndTheRun;
}

bool isStopOrEnd(State state) { return state == State::StopRequested || state == State::Ending; }

// What closing the window (or a logoff, or a shutdown) makes of a moment:
// while there is work to undo, the stop that a Ctrl+C would request (at
// the utility's moment too: the handler ends the utility, and the run
// then prints the verdict, removes the folder and skips the key prompt);
// at any other moment, the end.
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

// How long an end at the key prompt waits for the prompt to have set the
// input mode it then puts back: the flow of control has switched to the
// prompt and is on its way into _getch, a few console calls.
constexpr unsigned kPromptSettleMilliseconds = 250;

// Puts the console back and ends the process as an interrupted run, with
// the same status on every system (the default handling's differs on
// Wine). At the key prompt, the prompt may not yet have set the input mode
// to 0 (an event that comes as the prompt appears, such as a close that
// the console host gives right after the utility's end): the restore waits
// for that, or it would be undone.
[[noreturn]] void endInterrupted(State seen) {
    if (seen == State::AwaitTheKey) awaitThePromptsInputMode(kPromptSettleMilliseconds);
    restoreConsole();
    ExitProcess(static_cast<UINT>(kInterruptedExitStatus));
}

HANDLE handleOf(std::uint32_t value) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)); }

// The close while the utility runs: the system would end the utility with
// the window, but only after its turn, which may come after this process's
// (the host tells one process at a time, and the order has changed between
// releases). Ended here, the utility's wait returns now, and the run's
// verdict and clean-up fit in this process's time.
void endTheUtility(const Word& seen) {
    if (seen.utility == 0) return;
    TerminateProcess(handleOf(seen.utility), static_cast<UINT>(kInterruptedExitStatus));
    update([](Word& w) {
        w.utilityLent = false;
        w.utility = 0;
    });
}

// Waits, at most `milliseconds`, for the run to say that it has cleaned
// up.
void awaitTheRunsEnd(unsigned milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (!Word::unpacked(word.load()).finished && GetTickCount64() < deadline) Sleep(10);
}

}  // namespace

BOOL WINAPI onConsoleControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        bool ignored = false;
        const Word seen = update([&](Word& w) {
            // A stop already on its way, the utility's turn, or an end
            // already under way: the program carries on. At the key prompt
            // a Ctrl+C event is a late one: the prompt stays. (Wine in a
            // terminal makes every Ctrl+C an event, so there a key ends the
            // prompt and a Ctrl+C does not.)
            ignored = isStopOrEnd(w.state) || w.state == State::LeaveToTheUtility ||
                      (w.state == State::AwaitTheKey && event == CTRL_C_EVENT);
            if (!ignored) w.state = w.state == State::StopTheWork ? State::StopRequested : State::Ending;
        });
        if (ignored || seen.state == State::StopTheWork) return TRUE;
        // Claimed before the end, in one step: the flow of control cannot
        // switch to work that needs undoing (an extraction folder, the
        // utility) between this decision and the end of the process.
        // Nothing needs undoing: the end that the system's default handling
        // gives.
        endInterrupted(seen.state);
    }
    // The window is closing, the user logs off or the system shuts down
    // (Windows sends the last two to services only: an interactive program
    // has been ended before). The system ends the process once the handlers
    // return, or when its time limit for the event has passed. Claimed in
    // one step, as above; the utility's handle, if it runs, is lent to this
    // thread until it has been ended.
    const Word seen = update([](Word& w) {
        if (w.state == State::LeaveToTheUtility && w.utility != 0) w.utilityLent = true;
        w.state = closingFrom(w.state);
    });
    if (closingFrom(seen.state) == State::StopRequested) {
        if (seen.state == State::LeaveToTheUtility) endTheUtility(seen);
        // The run stops its work, removes its folder and says so; the wait
        // only bounds that, within the system's own limit.
        awaitTheRunsEnd(closingWaitMilliseconds(event));
    }
    endInterrupted(seen.state);
}

void installConsoleControl() { SetConsoleCtrlHandler(onConsoleControl, TRUE); }

bool handleInterrupts(Interrupts handling) {
    bool switched = false;
    update([&](Word& w) {
        switched = !isStopOrEnd(w.state);
        if (switched) {
            w.state = stateFor(handling);
            w.utility = 0;
        }
    });
    return switched;
}

bool utilityStarted(HANDLE process) {
    const auto value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(process));
    bool switched = false;
    update([&](Word& w) {
        switched = !isStopOrEnd(w.state);
        if (switched) {
            w.state = State::LeaveToTheUtility;
            w.utility = value;
        }
    });
    return switched;
}

void utilityEnded() {
    while (true) {
        bool lent = false;
        update([&](Word& w) {
            lent = w.utilityLent;
            if (!lent) w.utility = 0;
        });
        if (!lent) return;
        // The handler is ending it this moment; the handle stays open until
        // it is done.
        Sleep(1);
    }
}

void runFinished() {
    update([](Word& w) { w.finished = true; });
}

bool stopRequested() { return isStopOrEnd(Word::unpacked(word.load()).state); }

}  // namespace qiv::win
