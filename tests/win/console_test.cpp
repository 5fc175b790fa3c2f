// The console services in a process of their own (tests/tools/
// console_probe.cpp), with standard output and error redirected to files
// and no console: what lands in the files is exactly the UTF-8 written.
#include "win/console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "win/probe_run.hpp"

namespace qiv::win {
namespace {

using testing::ProbeRun;
using testing::runProbe;

// As in console_probe.cpp.
constexpr std::string_view kOutText = "virtio 驱动安装 v1.1\r\n找到 2 个驱动包\n\xF0\x9F\x98\x80|";
constexpr std::string_view kErrText = "错误: 标准错误\n";
constexpr std::string_view kPrompt = "\n按任意键退出...";

std::string bigText() {
    std::string text;
    for (int i = 0; text.size() < 3u << 20; ++i) text += std::to_string(i) + " 驱动\n";
    return text;
}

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
        const ProbeRun run = runProbe(L"console_probe", c.steps);
        EXPECT_EQ(run.exitCode, 0u) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
    }
}

TEST(Console, LongTextIsWrittenWhole) {
    const ProbeRun run = runProbe(L"console_probe", {"big", "out"});
    EXPECT_EQ(run.exitCode, 0u);
    const std::string expected = bigText() + std::string(kOutText);
    ASSERT_EQ(run.out.size(), expected.size());
    EXPECT_TRUE(run.out == expected);
}

}  // namespace
}  // namespace qiv::win
