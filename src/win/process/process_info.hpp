// Facts about the running process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {

// The process's command line, as UTF-8.
std::string commandLine();

// The full path of the running executable, however long.
Result<std::string> executablePath();

// The system directory joined with "pnputil.exe"; empty when the system
// directory cannot be had.
std::string utilityPath();

// The build number of the running Windows, as the kernel reports it
// (7601 for Windows 7 SP1, 14393 for Windows 10 1607), whatever
// compatibility mode the user set for the program; 0 where the query
// fails, which no supported release does.
std::uint32_t windowsBuild();

// The decision of windowsBuild, for the tests: the build from
// RtlGetNtVersionNumbers (its low 16 bits) where that is bound (not null),
// else from RtlGetVersion.
using NtVersionNumbers = VOID(NTAPI*)(DWORD* major, DWORD* minor, DWORD* build);
using VersionQuery = LONG(NTAPI*)(PRTL_OSVERSIONINFOW version);
std::uint32_t buildFrom(NtVersionNumbers ntVersionNumbers, VersionQuery versionQuery);

// The marker a first copy leaves in its environment for the copy it
// relaunches: its own process id, so that the marker means nothing in any
// other process (a script may leave the variable behind, or set it).
void setRelaunchMarker();

// True in a copy that a first copy started: the marker holds the parent's
// process id. Where the parent's id cannot be read, a marker that is there
// counts, so that a failed read can never make copies ask again and again.
bool isRelaunchedCopy();

// The process id of the process that started this one, when it can be read.
std::optional<std::uint32_t> parentProcessId();

// The decision of isRelaunchedCopy, for the tests: the marker's value
// (none when unset or empty) against the parent's id.
bool markerNamesParent(const std::optional<std::wstring>& marker, std::optional<std::uint32_t> parent);

}  // namespace qiv::win
