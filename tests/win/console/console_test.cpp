// The console services in a process of their own (tests/tools/
// console_probe.cpp), with standard output and error redirected to files
// and no console: what lands in the files is exactly the UTF-8 written.
#include "win/console/console.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/console_probe_texts.hpp"
#include "support/programs.hpp"
#include "win/console/console_control.hpp"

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
// ends the process with the status of an interrupted program.
TEST(ConsoleControl, EachMomentTreatsAnInterruptAsItSays) {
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
    };
    for (const Case& c : cases) {
        const ProgramRun run = runTool("console_probe", c.steps);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
    }
}

// Closing the window (and a logoff or a shutdown, which Windows sends to
// services only), given on a thread of its own as the system gives it,
// while the steps go on as the run would. Where the run has work to undo
// (the extraction, a stop already on its way, the utility, which the
// system closes too), the close is a stop: the run's later moments are
// refused, so it removes its folder and ends without the key prompt, and
// the handler does not end the process meanwhile: the run's own end (here
// the probe's status 0) is the process's. Interrupts during that wait
// change nothing. At every other moment the process ends at once, as an
// interrupted program.
TEST(ConsoleControl, ClosingWaitsForTheRunWhereItHasWorkToUndo) {
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        std::string out;
        std::uint32_t exitCode;
    };
    const std::string stoppedThen = "stopped 1\nswitched 0\nswitched 0\n" + kOutText;
    const Case cases[] = {
        {"during the extraction",
         {"to-stop", "close-meanwhile", "await-stop", "to-key", "to-end", "out"},
         "switched 1\n" + stoppedThen,
         0},
        {"while the utility runs",
         {"to-utility", "close-meanwhile", "await-stop", "to-key", "to-end", "out"},
         "switched 1\n" + stoppedThen,
         0},
        {"after a Ctrl+C stopped the work",
         {"to-stop", "ctrl-c", "close-meanwhile", "await-stop", "to-key", "to-end", "out"},
         "switched 1\nhandled 1\n" + stoppedThen,
         0},
        {"interrupts while it waits",
         {"to-stop", "close-meanwhile", "await-stop", "ctrl-c", "ctrl-break", "out"},
         "switched 1\nstopped 1\nhandled 1\nhandled 1\n" + kOutText,
         0},
        {"a logoff during the extraction",
         {"to-stop", "logoff-meanwhile", "await-stop", "to-key", "to-end", "out"},
         "switched 1\n" + stoppedThen,
         0},
        {"a shutdown while the utility runs",
         {"to-utility", "shutdown-meanwhile", "await-stop", "to-key", "to-end", "out"},
         "switched 1\n" + stoppedThen,
         0},
        {"before the work", {"close", "out"}, "", 0xC000013Au},
        {"after the work", {"to-stop", "to-end", "close", "out"}, "switched 1\nswitched 1\n", 0xC000013Au},
        {"at the key prompt", {"to-utility", "to-key", "close", "out"}, "switched 1\nswitched 1\n", 0xC000013Au},
        {"a logoff at the key prompt", {"to-key", "logoff", "out"}, "switched 1\n", 0xC000013Au},
        {"a shutdown before the work", {"shutdown", "out"}, "", 0xC000013Au},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runTool("console_probe", c.steps);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
    }
}

// A run that does not end after the close (here one that only waits):
// the handler ends the process itself, not at once but before the system
// would, 5 s after the event.
TEST(ConsoleControl, ClosingWaitsNoLongerThanTheSystemDoes) {
    const ProgramRun run = runTool("console_probe", {"to-stop", "close-meanwhile", "watch"});
    EXPECT_EQ(run.exitCode, 0xC000013Au);
    const std::size_t last = run.out.rfind("alive ");
    ASSERT_NE(last, std::string::npos) << run.out;
    const unsigned long lastAlive = std::stoul(run.out.substr(last + 6));
    EXPECT_GE(lastAlive, kClosingWaitMilliseconds - 500) << run.out;
    EXPECT_LT(lastAlive, 5000u) << run.out;
}

}  // namespace
}  // namespace qiv::win
