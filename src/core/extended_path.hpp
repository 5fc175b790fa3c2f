// The \\?\ form of Windows path text, worked out lexically. With that
// prefix the system takes a path literally: it trims no trailing dots or
// spaces, knows no device names and has no 260-character limit.
#pragma once

#include <string>
#include <string_view>

namespace qiv {

// `path` made absolute against `currentFolder` (itself absolute),
// cleaned, and prefixed: "C:\x" gives "\\?\C:\x", "\\server\share\x"
// gives "\\?\UNC\server\share\x". A path already in "\\?\" or "\\.\"
// form is returned unchanged. A rooted path without a drive ("\x") takes
// the drive of the current directory; a drive-relative path ("D:x") is
// taken from the current directory when it is on that drive, else from
// the drive's root.
std::string extendedPathText(std::string_view path, std::string_view currentFolder);

// Whether extendedPathText needs the current directory for `path`: false
// for "C:\x", "\\server\share", "\\?\" and "\\.\" paths, true for relative,
// rooted ("\x") and drive-relative ("C:x") ones.
bool dependsOnCurrentFolder(std::string_view path);

// The form of a "\\?\" path that programs take as users write it:
// "\\?\C:\x" gives "C:\x", "\\?\UNC\server\share\x" gives
// "\\server\share\x"; any other path is returned as it is.
std::string withoutExtendedPrefix(std::string_view path);

}  // namespace qiv
