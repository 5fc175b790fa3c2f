// Deleting entries by handle.
#include "win/entry_deleter.hpp"

#include <utility>

namespace qiv::win {
namespace {

// What a system or file system answers for a disposition it lacks.
bool refusesDisposition(DWORD code) {
    return code == ERROR_INVALID_PARAMETER || code == ERROR_INVALID_LEVEL || code == ERROR_NOT_SUPPORTED ||
           code == ERROR_INVALID_FUNCTION;
}

}  // namespace

DWORD setFileInformationBySystem(HANDLE entry, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size) {
    if (SetFileInformationByHandle(entry, infoClass, buffer, size)) return ERROR_SUCCESS;
    // Read straight after the failed call, before anything else can overwrite the thread's last
    // error.
    return GetLastError();
}

EntryDeleter::EntryDeleter(FileInformationSetter setInformation) : setInformation_(std::move(setInformation)) {}

DWORD EntryDeleter::markForDeletion(HANDLE entry, std::uint32_t attributes) {
    constexpr DWORD kPosixDelete = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
    if (form_ == Form::posixIgnoringReadOnly) {
        const DWORD code = markPosix(entry, kPosixDelete | FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE);
        // Success and ordinary failures such as ERROR_ACCESS_DENIED go back to the caller and
        // leave form_ alone; only a refusal of the form itself moves on.
        if (!refusesDisposition(code)) return code;
        form_ = Form::posix;
    }
    // Both of the forms left refuse a read-only entry.
    clearReadOnly(entry, attributes);
    // Also reached in the call that has just given up the first form: if both POSIX forms are
    // refused, the first entry costs three disposition calls and the next one only the plain call.
    if (form_ == Form::posix) {
        const DWORD code = markPosix(entry, kPosixDelete);
        if (!refusesDisposition(code)) return code;
        form_ = Form::plain;
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    return setInformation_(entry, FileDispositionInfo, &disposition, sizeof disposition);
}

DWORD EntryDeleter::markPosix(HANDLE entry, DWORD flags) {
    FILE_DISPOSITION_INFO_EX disposition{flags};
    return setInformation_(entry, kFileDispositionInfoEx, &disposition, sizeof disposition);
}

void EntryDeleter::clearReadOnly(HANDLE entry, std::uint32_t attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
    // Zero times tell the system to leave the entry's timestamps unchanged.
    FILE_BASIC_INFO basic{};
    // Zero attributes would likewise mean no change, so a file with only the read-only bit (0x1)
    // is given FILE_ATTRIBUTE_NORMAL (0x80) instead of 0.
    basic.FileAttributes = (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) | FILE_ATTRIBUTE_NORMAL;
    setInformation_(entry, FileBasicInfo, &basic, sizeof basic);
}

}  // namespace qiv::win
