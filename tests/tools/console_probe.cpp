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
//   ctrl-c, ctrl-break, close     the handler given CTRL_C_EVENT,
//                                 CTRL_BREAK_EVENT or CTRL_CLOSE_EVENT:
//                                 "handled 1|0" (or the process ends)
//   stopped                       stopRequested(): "stopped 1|0"
#include <string>
#include <string_view>

#include "support/console_probe_texts.hpp"
#include "win/console.hpp"
#include "win/console_control.hpp"
#include "win/console_control_probe.hpp"

namespace {

void say(const char* what, bool answer) { qiv::win::writeOut(std::string(what) + (answer ? " 1\n" : " 0\n")); }

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view step = argv[i];
        if (step == "out") {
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
        } else if (step == "ctrl-c") {
            say("handled", qiv::win::onConsoleControl(CTRL_C_EVENT) != FALSE);
        } else if (step == "ctrl-break") {
            say("handled", qiv::win::onConsoleControl(CTRL_BREAK_EVENT) != FALSE);
        } else if (step == "close") {
            say("handled", qiv::win::onConsoleControl(CTRL_CLOSE_EVENT) != FALSE);
        } else if (step == "stopped") {
            say("stopped", qiv::win::stopRequested());
        } else {
            return 64;
        }
    }
    return 0;
}
