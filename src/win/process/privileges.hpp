// Administrator check and relaunch through the elevation prompt.
#pragma once

#include <string>

namespace qiv::win {

// True when the process token is elevated; false on every failure.
bool isAdmin();

// Starts the executable again with the "runas" verb, no parameters and
// its own folder as working folder. True when the system reports the
// start (a result above 32).
bool relaunchElevated(const std::string& executablePath);

}  // namespace qiv::win
