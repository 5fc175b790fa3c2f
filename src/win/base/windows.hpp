// The one place that includes the Windows headers. Their settings come
// from the build (qiv_windows_definitions in the top CMakeLists.txt), for
// every source alike: one set here and another on a command line would
// give two sources two different sets of declarations.
#pragma once

#if !defined(UNICODE) || !defined(_UNICODE) || !defined(NOMINMAX) || !defined(WIN32_LEAN_AND_MEAN) || \
    !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0A00
#error "the Windows headers' settings are missing: link the target to qiv_windows_definitions"
#endif

#include <windows.h>
