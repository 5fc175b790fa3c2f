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
// scanner still holds the file, so its folder can go too; read-only
// entries included. Where that is refused (older systems, some file
// systems, Wine), with the plain disposition, the read-only attribute
// cleared first; the refusal is remembered, so one deleter asks once.
class EntryDeleter {
public:
    explicit EntryDeleter(FileInformationSetter setInformation = setFileInformationBySystem);

    // `entry` needs DELETE access, and FILE_WRITE_ATTRIBUTES for a
    // read-only entry; `attributes` are its own. The entry goes when its
    // last handle closes. The system error code.
    DWORD markForDeletion(HANDLE entry, std::uint32_t attributes);

private:
    enum class PosixDelete { offered, refused };

    DWORD markPlainly(HANDLE entry, std::uint32_t attributes);

    FileInformationSetter setInformation_;
    PosixDelete posixDelete_ = PosixDelete::offered;
};

}  // namespace qiv::win
