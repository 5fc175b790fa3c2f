// The calls through which the folder code asks the system what an open
// handle is (its attributes, its link count, its name). One place, so that
// the tests can answer as file systems that Wine does not have would
// (information_query_probe.hpp).
#pragma once

#include <string>

#include "win/windows.hpp"

namespace qiv::win {

// What the folder code calls: in the program the system's answers
// (program_information_query.cpp), in the tests replaceable ones.
// ERROR_SUCCESS, or the error code of the failed query.
DWORD queryInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size);
// The name of the object that `handle` opened, into `name`: its volume's
// device and the path from the volume's root, whatever links led to it
// ("\Device\HarddiskVolume3\Users\x", under Wine "\??\C:\users\x").
DWORD queryName(HANDLE handle, std::wstring& name);

// GetFileInformationByHandleEx, with its error code as the value.
DWORD systemInformationQuery(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size);
// The object manager's name for the handle (NtQueryObject), with its
// error code as the value.
DWORD systemNameQuery(HANDLE handle, std::wstring& name);

}  // namespace qiv::win
