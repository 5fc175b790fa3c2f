// Windows path text, handled lexically: nothing here touches the disk.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qiv {

// Lexical clean by Windows rules: '/' becomes '\', repeated separators
// collapse, "." elements go, ".." removes the element before it (and is
// dropped at a root). A volume ("C:", "\\server\share") is kept; a drive
// root keeps its backslash. An empty result reads ".".
std::string cleanPath(std::string_view path);

// Joins the non-empty elements with one backslash and cleans the result.
// All elements empty gives the empty text.
std::string joinPath(std::initializer_list<std::string_view> elements);

// Everything before the last element, cleaned: "C:\disc\qiv.exe" gives
// "C:\disc", "C:\qiv.exe" gives "C:\".
std::string directoryPart(std::string_view path);

// The volume at the start of a path: a drive ("C:") or a share
// ("\\server\share", separators as written); empty when there is none.
std::string_view pathVolume(std::string_view path);

// Every backslash turned into a forward slash (for listings on screen).
std::string toForwardSlashes(std::string_view path);

// True for '\' and '/'.
constexpr bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace qiv
