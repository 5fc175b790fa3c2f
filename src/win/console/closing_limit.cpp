// The system's time limit for a closing process, from the user's setting.
#include "win/console/closing_limit.hpp"

#include <array>
#include <cstdint>

#include "win/base/late_bind.hpp"

namespace qiv::win {
namespace {

// The limit in the setting's text: decimal digits only, else none (as
// the system falls back to its default for a value it cannot read).
std::optional<std::uint64_t> millisecondsIn(std::wstring_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::uint64_t value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return value;
}

}  // namespace

unsigned closingWaitFor(std::optional<std::wstring_view> setting) {
    const std::optional<std::uint64_t> read = setting ? millisecondsIn(*setting) : std::nullopt;
    const std::uint64_t limit = read.value_or(kDefaultClosingLimitMilliseconds);
    return limit > kClosingMarginMilliseconds ? static_cast<unsigned>(limit - kClosingMarginMilliseconds) : 0;
}

unsigned closingWaitMilliseconds(DWORD event) {
    const wchar_t* name = event == CTRL_CLOSE_EVENT ? L"HungAppTimeout" : L"WaitToKillAppTimeout";
    std::array<wchar_t, 32> text{};
    DWORD size = sizeof text;
    const LSTATUS read = late::RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", name, RRF_RT_REG_SZ, nullptr,
                                            text.data(), &size);
    if (read != ERROR_SUCCESS) return closingWaitFor(std::nullopt);
    // The size counts bytes, the terminator included.
    const std::size_t characters = size / sizeof(wchar_t);
    return closingWaitFor(std::wstring_view(text.data(), characters > 0 ? characters - 1 : 0));
}

}  // namespace qiv::win
