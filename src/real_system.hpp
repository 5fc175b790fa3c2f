// The run modes' System on the real operating system: the one place that
// wires the program to the Windows edge and the package functions.
#pragma once

#include "modes/system.hpp"

namespace qiv {

System& realSystem();

// No library that a system function loads for the program (the elevation
// path loads several) may come from the program's folder, which others may
// be able to write. Called first thing.
void restrictLibrarySearch();

}  // namespace qiv
