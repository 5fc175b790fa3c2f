// Holds the prefix's desktop for a whole test run:
//   desktop_holder
// Wine starts its desktop process (explorer.exe /desktop) on demand, from
// the first program that needs a desktop, with that program's standard
// error, and ends it once no program uses the desktop any more. Started by
// the prefix set-up with its streams on /dev/null, this tool is that first
// program and keeps the desktop in use until the server is stopped, so no
// test program starts a desktop process that would hold its pipes open.
#include "win/base/windows.hpp"

int main() {
    if (GetDesktopWindow() == nullptr) return 1;
    Sleep(INFINITE);
    return 0;
}
