// How long the console control handler may wait for the run after the
// window closes: the system's own limit, less a margin.
#pragma once

#include <optional>
#include <string_view>

#include "win/base/windows.hpp"

namespace qiv::win {

// What the handler leaves the system of its limit: enough for the
// handler's thread to be scheduled late and for the process to end.
inline constexpr unsigned kClosingMarginMilliseconds = 500;

// The system's limit where the user's setting is missing or unreadable.
inline constexpr unsigned kDefaultClosingLimitMilliseconds = 5000;

// The wait after `event`: the user's HungAppTimeout for a close,
// WaitToKillAppTimeout for a logoff or a shutdown (HKCU\Control
// Panel\Desktop, milliseconds as text), less kClosingMarginMilliseconds;
// 0 when the limit is no longer than the margin.
unsigned closingWaitMilliseconds(DWORD event);

// The decision of closingWaitMilliseconds, for the tests: the setting's
// text, none when it is missing.
unsigned closingWaitFor(std::optional<std::wstring_view> setting);

}  // namespace qiv::win
