// The extracted folder's removal, and the end of a stopped extraction.
#include "modes/extracted_folder.hpp"

#include <utility>

namespace qiv {

void removeExtracted(System& system, ExtractionResult& extraction) {
    if (extraction.folder == nullptr) return;
    system.removeTree(std::move(extraction.folder));
}

bool carryOnAfterExtraction(System& system, ExtractionResult& extraction, Interrupts next) {
    if (system.handleInterrupts(next)) return true;
    // Half an extraction is of no use to anyone, whatever the mode.
    removeExtracted(system, extraction);
    return false;
}

}  // namespace qiv
