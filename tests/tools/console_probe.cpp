// Runs the console services in a process of its own, for the tests: each
// argument is one step, done in order.
//   out    writes kProbeOutText with writeOut
//   err    writes kProbeErrText with writeErr
//   big    writes 3 MiB (more than one write call) with writeOut
//   setup  setupConsole()
//   pause  pause()
// and the console control handler, each step writing one line:
//   to-end, to-stop, to-utility,  handleInterrupts(EndTheRun, StopTheWork,
//   to-key                        LeaveToTheUtility, AwaitTheKey):
//                                 "switched 1|0"
//   ctrl-c, ctrl-break, close,    the handler given CTRL_C_EVENT,
//   logoff, shutdown              CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT,
//                                 CTRL_LOGOFF_EVENT or CTRL_SHUTDOWN_EVENT:
//                                 "handled 1|0" (or the process ends)
//   close-meanwhile,              the same on a thread of its own, as the
//   logoff-meanwhile,             system calls it, while the steps go on:
//   shutdown-meanwhile            "handled 1|0" from that thread if the
//                                 handler returns
//   await-stop                    waits up to 10 s for stopRequested():
//                                 "stopped 1|0"
//   watch                         for 10 s, every 250 ms, "alive N": the
//                                 milliseconds since the last event given
//                                 meanwhile (or since the step began)
//   stopped                       stopRequested(): "stopped 1|0"
#include <string>
#include <string_view>
#include <vector>

#include "support/console_probe_texts.hpp"
#include "win/base/console_modes.hpp"
#include "win/base/handle.hpp"
#include "win/base/standard_output.hpp"
#include "win/console/console.hpp"
#include "win/console/console_control.hpp"
#include "win/console/console_control_probe.hpp"

namespace {

void say(const char* what, bool answer) { qiv::win::writeOut(std::string(what) + (answer ? " 1\n" : " 0\n")); }

DWORD WINAPI deliver(void* event) {
    say("handled", qiv::win::onConsoleControl(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(event))) != FALSE);
    return 0;
}

struct EventStep {
    std::string_view name;
    DWORD event;
};

constexpr EventStep kEvents[] = {{"ctrl-c", CTRL_C_EVENT},
                                 {"ctrl-break", CTRL_BREAK_EVENT},
                                 {"close", CTRL_CLOSE_EVENT},
                                 {"logoff", CTRL_LOGOFF_EVENT},
                                 {"shutdown", CTRL_SHUTDOWN_EVENT}};

// The event a step names, given at once or meanwhile; false for another
// step.
bool eventStep(std::string_view step, DWORD& event, bool& meanwhile) {
    constexpr std::string_view kMeanwhile = "-meanwhile";
    meanwhile = step.size() > kMeanwhile.size() && step.substr(step.size() - kMeanwhile.size()) == kMeanwhile;
    if (meanwhile) step.remove_suffix(kMeanwhile.size());
    for (const EventStep& known : kEvents) {
        if (known.name == step) {
            event = known.event;
            return true;
        }
    }
    return false;
}

void awaitStop() {
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (!qiv::win::stopRequested() && GetTickCount64() < deadline) Sleep(10);
    say("stopped", qiv::win::stopRequested());
}

void watch(ULONGLONG since) {
    const ULONGLONG end = GetTickCount64() + 10000;
    while (GetTickCount64() < end) {
        qiv::win::writeOut("alive " + std::to_string(GetTickCount64() - since) + "\n");
        Sleep(250);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<qiv::win::UniqueHandle> threads;
    ULONGLONG lastDelivery = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view step = argv[i];
        DWORD event = 0;
        bool meanwhile = false;
        if (eventStep(step, event, meanwhile)) {
            if (!meanwhile) {
                say("handled", qiv::win::onConsoleControl(event) != FALSE);
                continue;
            }
            lastDelivery = GetTickCount64();
            threads.emplace_back(
                CreateThread(nullptr, 0, deliver, reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr));
            if (!threads.back()) return 65;
        } else if (step == "out") {
            qiv::win::writeOut(qiv::test::kProbeOutText);
        } else if (step == "err") {
            qiv::win::writeErr(qiv::test::kProbeErrText);
        } else if (step == "big") {
            qiv::win::writeOut(qiv::test::probeBigText());
        } else if (step == "setup") {
            qiv::win::setupConsole();
        } else if (step == "pause") {
            qiv::win::pause();
        } else if (step == "to-end") {
            say("switched", qiv::win::handleInterrupts(qiv::Interrupts::EndTheRun));
        } else if (step == "to-stop") {
            say("switched", qiv::win::handleInterrupts(qiv::Interrupts::StopTheWork));
        } else if (step == "to-utility") {
            say("switched", qiv::win::handleInterrupts(qiv::Interrupts::LeaveToTheUtility));
        } else if (step == "to-key") {
            say("switched", qiv::win::handleInterrupts(qiv::Interrupts::AwaitTheKey));
        } else if (step == "await-stop") {
            awaitStop();
        } else if (step == "watch") {
            watch(lastDelivery != 0 ? lastDelivery : GetTickCount64());
        } else if (step == "stopped") {
            say("stopped", qiv::win::stopRequested());
        } else {
            return 64;
        }
    }
    return 0;
}
