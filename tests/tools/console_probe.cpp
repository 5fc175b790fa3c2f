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
//   close-soon, ctrl-c-soon       the same, 1 s after the step
//   utility                       runs the utility stand-in beside the
//                                 probe (configured by QIV_STANDIN_CONFIG)
//                                 through the process runner, told to the
//                                 handler as the program does: "utility
//                                 exit N" or "utility unrun"
//   finished                      runFinished()
//   await-stop                    waits up to 10 s for stopRequested():
//                                 "stopped 1|0"
//   watch                         for 10 s, every 250 ms, "alive N": the
//                                 milliseconds since the last event given
//                                 meanwhile (or since the step began)
//   stopped                       stopRequested(): "stopped 1|0"
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/console_probe_texts.hpp"
#include "win/base/console_modes.hpp"
#include "win/base/handle.hpp"
#include "win/base/standard_output.hpp"
#include "win/base/wide.hpp"
#include "win/console/console.hpp"
#include "win/console/console_control.hpp"
#include "win/console/console_control_probe.hpp"
#include "win/process/process.hpp"

namespace {

constexpr DWORD kSoonMilliseconds = 1000;

void say(const char* what, bool answer) { qiv::win::writeOut(std::string(what) + (answer ? " 1\n" : " 0\n")); }

DWORD WINAPI deliver(void* event) {
    say("handled", qiv::win::onConsoleControl(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(event))) != FALSE);
    return 0;
}

DWORD WINAPI deliverSoon(void* event) {
    Sleep(kSoonMilliseconds);
    return deliver(event);
}

// The program's own watch of the utility (the real system's).
class UtilityWatch final : public qiv::win::ChildWatch {
public:
    bool started(HANDLE process) override { return qiv::win::utilityStarted(process); }
    void ended() override { qiv::win::utilityEnded(); }
};

void runUtility() {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const std::string standin =
        qiv::win::fromWide(self.substr(0, self.find_last_of(L'\\') + 1)) + "pnputil_standin.exe";
    UtilityWatch watch;
    const qiv::ChildRun run = qiv::win::runCaptured(standin, {standin}, watch);
    if (run.stoppedBeforeItRan) {
        qiv::win::writeOut("utility unrun\n");
    } else {
        qiv::win::writeOut(
            "utility exit " + (run.exitCode ? std::to_string(*run.exitCode) : std::string("none")) + "\n");
    }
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

enum class Delivery { AtOnce, Meanwhile, Soon };

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

// The event a step names, and when it is given; false for another step.
bool eventStep(std::string_view step, DWORD& event, Delivery& delivery) {
    delivery = Delivery::AtOnce;
    for (const auto& [suffix, when] : {std::pair{std::string_view("-meanwhile"), Delivery::Meanwhile},
                                       std::pair{std::string_view("-soon"), Delivery::Soon}}) {
        if (endsWith(step, suffix)) {
            step.remove_suffix(suffix.size());
            delivery = when;
        }
    }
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
        Delivery delivery = Delivery::AtOnce;
        if (eventStep(step, event, delivery)) {
            if (delivery == Delivery::AtOnce) {
                say("handled", qiv::win::onConsoleControl(event) != FALSE);
                continue;
            }
            lastDelivery = GetTickCount64() + (delivery == Delivery::Soon ? kSoonMilliseconds : 0);
            threads.emplace_back(CreateThread(nullptr, 0, delivery == Delivery::Soon ? deliverSoon : deliver,
                                              reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr));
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
        } else if (step == "utility") {
            runUtility();
        } else if (step == "finished") {
            qiv::win::runFinished();
        } else if (step == "stopped") {
            say("stopped", qiv::win::stopRequested());
        } else {
            return 64;
        }
    }
    return 0;
}
