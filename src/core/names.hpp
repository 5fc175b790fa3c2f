// Name tests for driver packages and archive members.
#pragma once

#include <cstdint>
#include <string_view>

namespace qiv {

// The last element ends in ".inf", any ASCII case.
bool isInfName(std::string_view path);

// An archive member stands for a folder: its name ends with '/', or its
// external attributes say so for hosts that define a folder mark.
bool isFolderMember(std::string_view storedName, std::uint8_t hostSystem, std::uint32_t externalAttributes);

// The member name, split as its bytes are, stays inside the extraction
// folder and names what ordinary paths can open and delete there. Split
// at '/' and '\', every piece must be "." (a step that path cleaning
// drops, not a name) or a name that:
// - is not empty and not "..";
// - holds no ':' (a drive prefix, or an alternate data stream);
// - does not end in '.' or ' ' (ordinary paths lose them);
// - has no DOS device name before its first dot, in any case: CON, PRN,
//   AUX, NUL, COM1-COM9, LPT1-LPT9, COM and LPT with a superscript 1, 2
//   or 3, CONIN$, CONOUT$ (so "nul.inf" and "con.tar.gz" are devices too),
//   also with spaces after it ("AUX .inf": Win32 paths drop them there).
bool zipEntryPiecesSafe(std::string_view name);

// The member name may be written inside the extraction folder, and what
// is written there can be opened, and deleted, by ordinary paths: its
// pieces are safe (zipEntryPiecesSafe) and it holds none of the
// characters that no Win32 name can hold: '<', '>', ':', '"', '|', '?',
// '*' and the characters 0-31 (NUL and the control characters).
bool zipEntrySafe(std::string_view name);

// A directory entry counts as a folder to walk into: the folder attribute
// without a link. Reparse points whose tag is a name surrogate (symbolic
// links, junctions) or 0 (how Wine shows a host symbolic link) are links.
bool isWalkableFolder(std::uint32_t fileAttributes, std::uint32_t reparseTag);

}  // namespace qiv
