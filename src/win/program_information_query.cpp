// The program's information query: the system's, always. Linked into
// qiv.exe only; the tests link a replaceable one in its place.
#include "win/information_query.hpp"

namespace qiv::win {

DWORD queryInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size) {
    return systemInformationQuery(handle, infoClass, buffer, size);
}

}  // namespace qiv::win
