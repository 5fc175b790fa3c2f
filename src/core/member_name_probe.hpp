// Not part of the program: a stored member name's written name whole, as
// the tests and the names fuzzer look at it (the program decodes a name
// only as far as memberPathToWrite needs it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/member_name.hpp"
#include "core/names.hpp"
#include "core/utf.hpp"

namespace qiv {

// The whole written name, character by character as memberPathToWrite
// reads it.
inline std::string writtenMemberName(std::string_view storedName) {
    const bool utf8 = isValidUtf8(storedName);
    std::string written;
    while (!storedName.empty()) {
        const WrittenCharacter character = writtenCharacter(storedName, utf8);
        appendUtf8(written, character.character);
        storedName.remove_prefix(character.length);
    }
    return written;
}

// The written name, checked as memberPathToWrite checks it; none when it
// is not written.
inline std::optional<std::string> memberNameToWrite(std::string_view storedName) {
    if (!zipEntryPiecesSafe(storedName)) return std::nullopt;
    std::string written = writtenMemberName(storedName);
    if (!zipEntrySafe(written)) return std::nullopt;
    return written;
}

}  // namespace qiv
