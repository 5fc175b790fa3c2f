// The system's information query.
#include "win/information_query.hpp"

namespace qiv::win {

DWORD systemInformationQuery(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size) {
    if (GetFileInformationByHandleEx(handle, infoClass, buffer, size)) return ERROR_SUCCESS;
    return GetLastError();
}

}  // namespace qiv::win
