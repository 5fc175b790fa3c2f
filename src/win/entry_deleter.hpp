// Deleting an open entry through its own handle, the way the removal
// deletes everything: never by name, so nothing is deleted through a link.
#pragma once

#include <cstdint>
#include <functional>

#include "win/windows.hpp"

namespace qiv::win {

// FileDispositionInfoEx, by its number in the SDK: MinGW's header hides the
// name behind a version test that no _WIN32_WINNT value passes.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// SetFileInformationByHandle's arguments; the system error code it ends
// with (ERROR_SUCCESS). Replaceable so that the tests can answer as
// systems other than Wine do; the program passes the real call.
using FileInformationSetter =
    std::function<DWORD(HANDLE entry, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size)>;

DWORD setFileInformationBySystem(HANDLE entry, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size);

// Marks open entries for deletion. Where the system offers it (Windows 10
// 1607 on), with POSIX semantics: the name goes at once, even while a
// scanner still holds the file, so its folder can go too. From 1809 on
// read-only entries go as they are (FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE);
// 1607 to 1803 refuse that flag, and the whole call with it, as an invalid
// parameter, so a refusal is tried once more without the flag, the
// read-only attribute cleared first. Where POSIX semantics are refused as
// well (older systems, some file systems, Wine), the plain disposition,
// the read-only attribute cleared first. The form the volume took is
// remembered, so one deleter asks for each refused form once.
class EntryDeleter {
public:
    explicit EntryDeleter(FileInformationSetter setInformation = setFileInformationBySystem);

    // `entry` needs DELETE access, and FILE_WRITE_ATTRIBUTES for a
    // read-only entry; `attributes` are its own. The entry goes when its
    // last handle closes. The system error code.
    DWORD markForDeletion(HANDLE entry, std::uint32_t attributes);

private:
    // The forms of deletion, the most capable first.
    enum class Form { posixIgnoringReadOnly, posix, plain };

    DWORD markPosix(HANDLE entry, DWORD flags);
    void clearReadOnly(HANDLE entry, std::uint32_t attributes);

    FileInformationSetter setInformation_;
    Form form_ = Form::posixIgnoringReadOnly;
};

}  // namespace qiv::win
