// The file name that an archive member is written under.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The name to write a member under, or none when the stored bytes fail
// zipEntryPiecesSafe or the written name fails zipEntrySafe. The pieces
// are checked in both: a GBK trail byte can be '\', so the two may split
// at different places. The characters are checked in the written name
// alone: a GBK trail byte can be '|' too, and then it is part of a
// Chinese character (U+6771, say), which every Windows name takes; any
// other of the characters that Win32 names cannot hold is ASCII, no GBK
// trail byte, and is written as itself.
std::optional<std::string> memberNameToWrite(std::string_view storedName);

// The pieces below the extraction folder that a member is written at: the
// name memberNameToWrite gives, split at '/' and '\', its "." pieces left
// out (no piece is then empty or "..", and none holds a separator); none
// when it gives no name. No piece at all: the extraction folder itself.
std::optional<std::vector<std::string>> memberPiecesToWrite(std::string_view storedName);

}  // namespace qiv
