// Deleting entries by handle.
#include "win/entry_deleter.hpp"

#include <utility>

namespace qiv::win {
namespace {

// What a system or file system answers for a disposition it lacks.
bool refusesDisposition(DWORD code) {
    // These four codes mean that the request itself is unknown here. Any other failure, such as
    // access denied, concerns the one entry and must not switch the deleter to the plain way.
    return code == ERROR_INVALID_PARAMETER || code == ERROR_INVALID_LEVEL || code == ERROR_NOT_SUPPORTED ||
           code == ERROR_INVALID_FUNCTION;
}

}  // namespace

DWORD setFileInformationBySystem(HANDLE entry, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size) {
    // The last error is read only after a failure, since a successful call may leave an older code
    // in place.
    if (SetFileInformationByHandle(entry, infoClass, buffer, size)) return ERROR_SUCCESS;
    return GetLastError();
}

EntryDeleter::EntryDeleter(FileInformationSetter setInformation) : setInformation_(std::move(setInformation)) {}

DWORD EntryDeleter::markForDeletion(HANDLE entry, std::uint32_t attributes) {
    if (posixDelete_ == PosixDelete::offered) {
        FILE_DISPOSITION_INFO_EX disposition{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                                             FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE};
        const DWORD code = setInformation_(entry, kFileDispositionInfoEx, &disposition, sizeof disposition);
        if (!refusesDisposition(code)) return code;
        // This entry falls through to the plain disposition at once, and later ones skip the first
        // attempt.
        posixDelete_ = PosixDelete::refused;
    }
    return markPlainly(entry, attributes);
}

DWORD EntryDeleter::markPlainly(HANDLE entry, std::uint32_t attributes) {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        // The plain disposition refuses a read-only entry.
        FILE_BASIC_INFO basic{};
        // Read-only alone (0x01) becomes 0x80 instead of 0, because a zero here tells the system
        // to leave the attributes unchanged. The zeroed times keep the entry's times in the same
        // way.
        basic.FileAttributes = (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) | FILE_ATTRIBUTE_NORMAL;
        // The result is dropped: if the attribute stays, the disposition below fails and its code
        // is the one returned.
        setInformation_(entry, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    return setInformation_(entry, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace qiv::win
