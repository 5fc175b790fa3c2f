// The program's information queries: the system's, always. Linked into
// qiv.exe only; the tests link replaceable ones in their place.
#include "win/information_query.hpp"

namespace qiv::win {

DWORD queryInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size) {
    return systemInformationQuery(handle, infoClass, buffer, size);
}

DWORD queryName(HANDLE handle, std::wstring& name) { return systemNameQuery(handle, name); }

}  // namespace qiv::win
