// The one call through which the folder code asks the system what an open
// handle is (its attributes, its name, its link count). One place, so that
// the tests can answer as file systems that Wine does not have would
// (information_query_probe.hpp).
#pragma once

#include "win/windows.hpp"

namespace qiv::win {

// What the folder code calls: in the program the system's answer
// (program_information_query.cpp), in the tests a replaceable one.
// ERROR_SUCCESS, or the error code of the failed query.
DWORD queryInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size);

// GetFileInformationByHandleEx, with its error code as the value.
DWORD systemInformationQuery(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size);

}  // namespace qiv::win
