// Facts about the running process.
#pragma once

#include <string>

#include "core/result.hpp"

namespace qiv::win {

// The process's command line, as UTF-8.
std::string commandLine();

// The full path of the running executable, however long.
Result<std::string> executablePath();

// The system directory joined with "pnputil.exe"; empty when the system
// directory cannot be had.
std::string utilityPath();

// The marker a first copy leaves for the copy it relaunches.
bool relaunchMarkerPresent();
void setRelaunchMarker();

}  // namespace qiv::win
