// File-system operations on UTF-8 path text. Every path handed to the
// system is made absolute and given the \\?\ prefix, so the system adds
// no normalisation of its own (no trimming of trailing dots and spaces,
// no device names) and paths beyond 260 characters work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "win/base/handle.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {

// Sharing with every other open: reading, writing and deleting. For opens
// that must not stand in another program's way (or the program's own).
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The \\?\ form of a path: a relative path is resolved against the
// current directory lexically, then cleaned; "\\server\share\x" becomes
// "\\?\UNC\server\share\x". Already prefixed paths are kept.
std::wstring extendedPath(std::string_view path);

// Whether `text` (a path or a name, as the system is to be given it) holds
// a NUL: the system would read it only up to the NUL, so it names nothing,
// and it is never handed to the system.
bool namesNothing(std::wstring_view text);

// One status query; true when it succeeds, whatever the kind of entry.
bool pathExists(std::string_view path);

// Writes all bytes; the system's error code as the value (ERROR_SUCCESS),
// so that the caller names the file only when the write fails.
DWORD writeAllBytes(const UniqueHandle& file, const void* data, std::size_t size);

}  // namespace qiv::win
