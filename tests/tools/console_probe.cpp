// Runs the console services in a process of its own, for the tests: each
// argument is one step, done in order.
//   out    writes kOutText with writeOut
//   err    writes kErrText with writeErr
//   big    writes 3 MiB (more than one write call) with writeOut
//   setup  setupConsole()
//   pause  pause()
// The texts are repeated in tests/win/console_test.cpp.
#include <string>
#include <string_view>

#include "win/console.hpp"

namespace {

constexpr std::string_view kOutText = "virtio 驱动安装 v1.1\r\n找到 2 个驱动包\n\xF0\x9F\x98\x80|";
constexpr std::string_view kErrText = "错误: 标准错误\n";

std::string bigText() {
    std::string text;
    for (int i = 0; text.size() < 3u << 20; ++i) text += std::to_string(i) + " 驱动\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view step = argv[i];
        if (step == "out") {
            qiv::win::writeOut(kOutText);
        } else if (step == "err") {
            qiv::win::writeErr(kErrText);
        } else if (step == "big") {
            qiv::win::writeOut(bigText());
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
