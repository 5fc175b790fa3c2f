// Not part of the program's interface: the console control handler as the
// system calls it, so that a test can deliver an event to it where there
// is no console to send one through (Wine's test processes have none).
// The program never calls it by name.
#pragma once

#include "win/base/windows.hpp"

namespace qiv::win {

BOOL WINAPI onConsoleControl(DWORD event);

}  // namespace qiv::win
