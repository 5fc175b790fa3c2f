// The extracted folder's removal, and the end of a stopped extraction.
#include "modes/extracted_folder.hpp"

#include <utility>

namespace qiv {

void removeExtracted(System& system, ExtractionResult& extraction) {
    if (extraction.temporaryFolder.empty()) return;
    system.removeTree(extraction.temporaryFolder, std::move(extraction.hold));
}

bool carryOnAfterExtraction(System& system, ExtractionResult& extraction, Interrupts next) {
    if (system.handleInterrupts(next)) return true;
    // Half an extraction is of no use to anyone, whatever the mode.
    removeExtracted(system, extraction);
    return false;
}

}  // namespace qiv
