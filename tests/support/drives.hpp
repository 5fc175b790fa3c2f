// Drive letters for the tests of a temporary folder on a volume that
// cannot keep an administrators-only folder.
#pragma once

#include <string>

#include "win/base/windows.hpp"

namespace qiv::test {

// A drive that Wine reports as remote (GetDriveTypeW gives DRIVE_REMOTE),
// set up with the test prefix by scripts/wine-prefix.
inline constexpr char kNetworkDrive[] = "R:";

// "X:" for a letter that no drive has, as a SUBST or mapped letter of the
// user looks to the elevated copy.
inline std::string absentDrive() {
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'Q'; letter >= 'D'; --letter) {
        if ((drives & (1u << (letter - 'A'))) == 0) return std::string(1, letter) + ":";
    }
    return "";
}

}  // namespace qiv::test
