// The console services in a process of their own (tests/tools/
// console_probe.cpp), with standard output and error redirected to files
// and no console: what lands in the files is exactly the UTF-8 written.
#include "win/console/console.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/console_probe_texts.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/programs.hpp"
#include "win/base/file_system.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/console/closing_limit.hpp"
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

// The milliseconds from the last event to the last "alive" line.
unsigned long lastAlive(const ProgramRun& run) {
    const std::size_t last = run.out.rfind("alive ");
    EXPECT_NE(last, std::string::npos) << run.out;
    return last == std::string::npos ? 0 : std::stoul(run.out.substr(last + 6));
}

// The user's setting of the system's time limit for a closing program,
// for the length of a test (the prefix's, shared by the processes the
// test starts), put back as it was after.
class ClosingLimitSetting {
public:
    explicit ClosingLimitSetting(const std::optional<std::wstring>& value) {
        wchar_t text[32] = {};
        DWORD size = sizeof text;
        if (RegGetValueW(HKEY_CURRENT_USER, kKey, kName, RRF_RT_REG_SZ, nullptr, text, &size) == ERROR_SUCCESS) {
            before_ = text;
        }
        apply(value);
    }
    ~ClosingLimitSetting() { apply(before_); }
    ClosingLimitSetting(const ClosingLimitSetting&) = delete;
    ClosingLimitSetting& operator=(const ClosingLimitSetting&) = delete;

private:
    static constexpr const wchar_t* kKey = L"Control Panel\\Desktop";
    static constexpr const wchar_t* kName = L"HungAppTimeout";

    static void apply(const std::optional<std::wstring>& value) {
        if (!value) {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kName);
            return;
        }
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kName, REG_SZ, value->c_str(),
                                  static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    std::optional<std::wstring> before_;
};

// A run that does not end after the close (here one that only waits):
// the handler ends the process itself, not at once but before the system
// would: within the user's HungAppTimeout, less the margin, 5 s where it
// is not set.
TEST(ConsoleControl, ClosingWaitsNoLongerThanTheSystemDoes) {
    struct Case {
        std::optional<std::wstring> setting;
        unsigned long limit;
    };
    const Case cases[] = {{std::nullopt, 5000}, {L"2000", 2000}};
    for (const Case& c : cases) {
        const ClosingLimitSetting setting(c.setting);
        const ProgramRun run = runTool("console_probe", {"to-stop", "close-meanwhile", "watch"});
        EXPECT_EQ(run.exitCode, 0xC000013Au) << c.limit;
        // The watch writes every 250 ms.
        EXPECT_GE(lastAlive(run), c.limit - kClosingMarginMilliseconds - 300) << c.limit << "\n" << run.out;
        EXPECT_LT(lastAlive(run), c.limit) << c.limit << "\n" << run.out;
    }
}

// The wait's length from the setting's text: a number of milliseconds,
// less the margin; the default where the text is not one.
TEST(ConsoleControl, ClosingWaitIsTheSettingLessTheMargin) {
    const unsigned kDefaultWait = kDefaultClosingLimitMilliseconds - kClosingMarginMilliseconds;
    struct Case {
        std::optional<std::wstring_view> setting;
        unsigned wait;
    };
    const Case cases[] = {
        {std::nullopt, kDefaultWait},
        {L"5000", 4500},
        {L"2000", 1500},
        {L"20000", 19500},
        {L"500", 0},
        {L"100", 0},
        {L"", kDefaultWait},
        {L"2s", kDefaultWait},
        {L"-1", kDefaultWait},
        {L" 2000", kDefaultWait},
        {L"99999999999", kDefaultWait},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(closingWaitFor(c.setting), c.wait)
            << (c.setting ? fromWide(std::wstring(*c.setting)) : std::string("none"));
    }
}

// Closing the window while the utility runs: the handler ends the utility
// (with the status of an interrupted program), so the run's wait for it
// returns at once; the run goes on, and once it says it has cleaned up,
// the handler ends the process, long before its limit.
TEST(ConsoleControl, ClosingWhileTheUtilityRunsEndsTheUtilityAndAwaitsTheRun) {
    const test::ScratchFolder folder;
    const std::string config = folder.at("standin.cfg");
    test::writeFile(config, "sleep 60000\nexit 0\n");
    const test::EnvironmentOverride configured("QIV_STANDIN_CONFIG", config);
    const ProgramRun run =
        runTool("console_probe", {"to-stop", "close-soon", "utility", "to-key", "out", "finished", "watch"});
    EXPECT_EQ(run.exitCode, 0xC000013Au);
    const std::string expected = "switched 1\nutility exit 3221225786\nswitched 0\n" + kOutText;
    EXPECT_EQ(run.out.substr(0, expected.size()), expected) << run.out;
    // Ended right after the run's signal, not after the wait's bound.
    EXPECT_LT(lastAlive(run), 1000u) << run.out;
}

// A Ctrl+C after the run's last moment before the utility and before the
// utility exists is a stop: the utility is ended before it runs. Once it
// runs, a Ctrl+C is the utility's and changes nothing for the run.
TEST(ConsoleControl, ACtrlCBeforeTheUtilityExistsStopsTheRun) {
    const test::ScratchFolder folder;
    const std::string config = folder.at("standin.cfg");
    const std::string mark = folder.at("ran");
    test::writeFile(config, "mark " + mark + "\nexit 5\n");
    const test::EnvironmentOverride configured("QIV_STANDIN_CONFIG", config);

    const ProgramRun stopped = runTool("console_probe", {"to-stop", "ctrl-c", "utility", "stopped"});
    EXPECT_EQ(stopped.exitCode, 0u);
    EXPECT_EQ(stopped.out, "switched 1\nhandled 1\nutility unrun\nstopped 1\n");
    EXPECT_FALSE(pathExists(mark));

    const ProgramRun ran = runTool("console_probe", {"to-stop", "utility", "ctrl-c", "stopped"});
    EXPECT_EQ(ran.exitCode, 0u);
    EXPECT_EQ(ran.out, "switched 1\nutility exit 5\nhandled 1\nstopped 0\n");
    EXPECT_TRUE(pathExists(mark));
}

}  // namespace
}  // namespace qiv::win
