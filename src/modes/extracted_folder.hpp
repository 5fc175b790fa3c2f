// What both extracting modes do with the folder that extraction made, and
// with a Ctrl+C that came while it was being made.
#pragma once

#include "core/extraction_result.hpp"
#include "core/interrupts.hpp"
#include "modes/system.hpp"

namespace qiv {

// Lets go of the extracted folder, then removes it; nothing without one.
void removeExtracted(System& system, ExtractionResult& extraction);

// From now on Ctrl+C and Ctrl+Break do what `next` says, unless one has
// already asked the extraction to stop: then the folder is removed, and
// the answer is false, for the run to end without another word.
bool carryOnAfterExtraction(System& system, ExtractionResult& extraction, Interrupts next);

}  // namespace qiv
