// The console: the program's single output path, set-up and key prompt.
#pragma once

#include <string_view>

namespace qiv::win {

// Writes UTF-8 text to standard output: as UTF-16 through WriteConsoleW
// when standard output is a console (decided once), as the bytes
// unchanged otherwise.
void writeOut(std::string_view utf8);

// The same for standard error (flag parser, failed late binding).
void writeErr(std::string_view utf8);

// Output code page 65001 and the window title; failures are ignored.
void setupConsole();

// "\n按任意键退出...", one key without echo, then a line feed.
void pause();

}  // namespace qiv::win
