// The console services in a process of their own (tests/tools/
// console_probe.cpp), with standard output and error redirected to files
// and no console: what lands in the files is exactly the UTF-8 written.
#include "win/console.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/console_probe_texts.hpp"
#include "support/programs.hpp"

namespace qiv::win {
namespace {

using test::ProgramRun;
using test::runTool;

const std::string& kOutText = test::kProbeOutText;
constexpr std::string_view kErrText = test::kProbeErrText;
constexpr std::string_view kPrompt = "\n按任意键退出...";

struct StepsCase {
    const char* what;
    std::vector<std::string> steps;
    std::string out;
    std::string err;
};

TEST(Console, RedirectedStreamsGetTheUtf8BytesUnchanged) {
    const std::string out(kOutText);
    const std::string err(kErrText);
    const std::string prompt(kPrompt);
    ASSERT_EQ(kPrompt.size(), 22u);
    const StepsCase cases[] = {
        {"output and error apart", {"out", "err", "out"}, out + out, err},
        {"set-up without a console prints nothing", {"setup"}, "", ""},
        {"set-up does not stop the run", {"setup", "out", "err"}, out, err},
        // Without a console _getch returns at once; the prompt is written
        // whole before it, and one line feed after it.
        {"pause", {"out", "pause"}, out + prompt + "\n", ""},
        {"pause alone", {"pause"}, prompt + "\n", ""},
        {"set-up then pause", {"setup", "pause"}, prompt + "\n", ""},
    };
    for (const StepsCase& c : cases) {
        const ProgramRun run = runTool("console_probe", c.steps);
        EXPECT_EQ(run.exitCode, 0u) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
    }
}

TEST(Console, LongTextIsWrittenWhole) {
    const ProgramRun run = runTool("console_probe", {"big", "out"});
    EXPECT_EQ(run.exitCode, 0u);
    const std::string expected = test::probeBigText() + std::string(kOutText);
    ASSERT_EQ(run.out.size(), expected.size());
    EXPECT_TRUE(run.out == expected);
}

// The console control handler, given the events as the system would give
// them, at each moment: while the work can stop, a Ctrl+C is a stop that
// stays (no later moment takes over, a second Ctrl+C changes nothing);
// while the utility runs, it is the utility's; at the key prompt it can
// only be a late one (the prompt reads a Ctrl+C pressed there as a key)
// and the run goes on, while a Ctrl+Break ends it; at any other moment it
// ends the process with the status of an interrupted program. Closing the
// window is left to the system at every moment.
TEST(ConsoleControl, EachMomentTreatsAnEventAsItSays) {
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        std::string out;
        std::uint32_t exitCode;
    };
    const Case cases[] = {
        {"a stop stays",
         {"to-stop", "ctrl-c", "stopped", "to-utility", "to-end", "ctrl-c", "stopped"},
         "switched 1\nhandled 1\nstopped 1\nswitched 0\nswitched 0\nhandled 1\nstopped 1\n",
         0},
        {"the utility's turn",
         {"to-stop", "to-utility", "ctrl-c", "stopped", "to-end"},
         "switched 1\nswitched 1\nhandled 1\nstopped 0\nswitched 1\n",
         0},
        {"nothing to undo", {"ctrl-c", "out"}, "", 0xC000013Au},
        {"nothing to undo after the utility",
         {"to-utility", "to-end", "ctrl-c", "out"},
         "switched 1\nswitched 1\n",
         0xC000013Au},
        {"a late Ctrl+C at the key prompt",
         {"to-utility", "to-key", "ctrl-c", "stopped", "out"},
         "switched 1\nswitched 1\nhandled 1\nstopped 0\n" + kOutText,
         0},
        {"Ctrl+Break at the key prompt", {"to-key", "ctrl-break", "out"}, "switched 1\n", 0xC000013Au},
        {"closing while the work can stop", {"to-stop", "close", "stopped"}, "switched 1\nhandled 0\nstopped 0\n", 0},
        {"closing while the utility runs", {"to-utility", "close"}, "switched 1\nhandled 0\n", 0},
        {"closing at the key prompt", {"to-key", "close"}, "switched 1\nhandled 0\n", 0},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runTool("console_probe", c.steps);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
    }
}

}  // namespace
}  // namespace qiv::win
