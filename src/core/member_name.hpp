// The file name that an archive member is written under.
#pragma once

#include <cstddef>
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
// written name. One character at a time: the character that `rest`, the
// part of a stored name not yet read, starts with, and the bytes it takes
// (`storedAsUtf8`: whether the whole stored name is valid UTF-8).
struct WrittenCharacter {
    char32_t character;
    std::size_t length;
};
WrittenCharacter writtenCharacter(std::string_view rest, bool storedAsUtf8);

// Where below the extraction folder a member is written: the written
// name, none when the stored bytes fail zipEntryPiecesSafe or the written
// name fails zipEntrySafe. The pieces are checked in both: a GBK trail
// byte can be '\', so the two may split at different places. The
// characters are checked in the written name alone: a GBK trail byte can
// be '|' too, and then it is part of a Chinese character (U+6771, say),
// which every Windows name takes; any other of the characters that Win32
// names cannot hold is ASCII, no GBK trail byte, and is written as itself.
// The written name is split at '/' and '\', its "." pieces left out
// (no piece is then empty or "..", and none holds a separator), joined by
// '\' in `pieces` (empty: the extraction folder itself). `room` is what
// the pieces may take of the made name, in UTF-16 units, each piece its
// length and one separator. A name that takes more is `beyondRoom`: its
// pieces then end at the first one that passes the room, and nothing
// after that piece is decoded, checked or kept (its stored bytes are still
// checked whole by zipEntryPiecesSafe; the characters that no Win32 name
// holds, only as far as it was decoded).
struct MemberPath {
    std::string pieces;
    bool beyondRoom = false;
    bool lastPiecePasses = false;  // beyondRoom at the name's last piece
};
std::optional<MemberPath> memberPathToWrite(std::string_view storedName, std::size_t room);

}  // namespace qiv
