# Cross-build for 64-bit Windows with MinGW-w64 (posix threading flavour).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QIV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QIV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QIV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QIV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QIV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Prefer static archives: the exe must import only system DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# Test executables run under Wine (the tests set WINEPREFIX themselves).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
