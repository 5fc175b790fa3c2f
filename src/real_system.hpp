// The run modes' System on the real operating system: the one place that
// wires the modes to the Windows edge and the package functions.
#pragma once

#include "modes/system.hpp"

namespace qiv {

System& realSystem();

}  // namespace qiv
