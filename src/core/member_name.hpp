// The file name that an archive member is written under.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qiv {

// Archive tools store names as UTF-8, with or without the flag that says
// so, or, the Chinese ones, as GBK without it. The name written is:
// - the stored name itself when it is valid UTF-8, whatever the flag says;
// - otherwise the stored name read as GBK, every byte that is no part of
//   a GBK character becoming a character of its own, U+F700 plus the byte
//   (U+F780-U+F7FF).
// Two different stored names that are not valid UTF-8 never give the same
// written name.
std::string writtenMemberName(std::string_view storedName);

// The name to write a member under, or none when the stored bytes or the
// written name fail zipEntrySafe. Both are checked: a GBK trail byte can
// be '\', so the two may split at different places.
std::optional<std::string> memberNameToWrite(std::string_view storedName);

}  // namespace qiv
