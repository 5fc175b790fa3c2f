// What the console probe of the test tools writes, and what its tests
// expect of it.
#pragma once

#include <string>
#include <string_view>

#include "core/version.hpp"

namespace qiv::test {

inline const std::string kProbeOutText =
    "virtio 驱动安装 v" + std::string(kVersion) + "\r\n找到 2 个驱动包\n\xF0\x9F\x98\x80|";
inline constexpr std::string_view kProbeErrText = "错误: 标准错误\n";

// 3 MiB: more than one write call takes.
inline std::string probeBigText() {
    std::string text;
    for (int i = 0; text.size() < 3u << 20; ++i) text += std::to_string(i) + " 驱动\n";
    return text;
}

}  // namespace qiv::test
