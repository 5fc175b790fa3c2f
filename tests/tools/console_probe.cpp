// Runs the console services in a process of its own, for the tests: each
// argument is one step, done in order.
//   out    writes kProbeOutText with writeOut
//   err    writes kProbeErrText with writeErr
//   big    writes 3 MiB (more than one write call) with writeOut
//   setup  setupConsole()
//   pause  pause()
#include <string>
#include <string_view>

#include "support/console_probe_texts.hpp"
#include "win/console.hpp"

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
        } else {
            return 64;
        }
    }
    return 0;
}
