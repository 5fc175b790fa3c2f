// The system's calls of the folder code's table.
#include "win/extraction_folder/folder_calls.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "win/base/growing_buffer.hpp"
#include "win/base/late_bind.hpp"

namespace qiv::win {
namespace {

// Values of ntstatus.h, which clashes with windows.h.
constexpr NTSTATUS kStatusBufferOverflow = static_cast<NTSTATUS>(0x80000005);
constexpr NTSTATUS kStatusInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);
constexpr NTSTATUS kStatusBufferTooSmall = static_cast<NTSTATUS>(0xC0000023);

// A counted name holds at most 32767 characters.
constexpr ULONG kLargestNameAnswer = sizeof(OBJECT_NAME_INFORMATION) + 65536;

}  // namespace

NTSTATUS systemCreateFile(HANDLE* handle, ACCESS_MASK access, OBJECT_ATTRIBUTES* object, IO_STATUS_BLOCK* status,
                          ULONG sharing, ULONG disposition, ULONG options) {
    return late::NtCreateFile(handle, access, object, status, nullptr, FILE_ATTRIBUTE_NORMAL, sharing, disposition,
                              options, nullptr, 0);
}

DWORD systemInformationQuery(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size) {
    if (GetFileInformationByHandleEx(handle, infoClass, buffer, size)) return ERROR_SUCCESS;
    return GetLastError();
}

// The object manager asks the file system for the path and puts the
// volume's device in front. Under Wine it costs half of what the file name
// query does, which first fetches the open file itself from Wine's server.
DWORD systemNameQuery(HANDLE handle, std::wstring& name) {
    std::vector<std::uint64_t> buffer(256);  // aligned for OBJECT_NAME_INFORMATION; 2 KiB to start
    while (true) {
        const ULONG size = static_cast<ULONG>(buffer.size() * sizeof(buffer[0]));
        ULONG needed = 0;
        const NTSTATUS status = late::NtQueryObject(handle, ObjectNameInformation, buffer.data(), size, &needed);
        if (status >= 0) {
            const auto* info = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
            const auto* start = reinterpret_cast<const unsigned char*>(buffer.data());
            const auto* text = reinterpret_cast<const unsigned char*>(info->Name.Buffer);
            const std::size_t bytes = info->Name.Length;
            // The text lies in the answer, after its header.
            if (bytes % sizeof(wchar_t) != 0 ||
                (bytes != 0 && (text < start + sizeof *info || text > start + size ||
                                bytes > static_cast<std::size_t>(start + size - text)))) {
                return ERROR_INVALID_DATA;
            }
            name.assign(info->Name.Buffer, bytes / sizeof(wchar_t));
            return ERROR_SUCCESS;
        }
        const bool tooSmall = status == kStatusBufferOverflow || status == kStatusInfoLengthMismatch ||
                              status == kStatusBufferTooSmall;
        if (!tooSmall || size >= kLargestNameAnswer) return late::RtlNtStatusToDosError(status);
        const ULONG next = needed > size ? needed : size * 4;
        buffer.resize((std::min(next, kLargestNameAnswer) + sizeof(buffer[0]) - 1) / sizeof(buffer[0]));
    }
}

NTSTATUS systemFolderQuery(HANDLE folder, IO_STATUS_BLOCK* status, void* buffer, ULONG size,
                           FILE_INFORMATION_CLASS entryClass, bool restart) {
    return late::NtQueryDirectoryFile(folder, nullptr, nullptr, nullptr, status, buffer, size, entryClass, FALSE,
                                      nullptr, restart ? TRUE : FALSE);
}

DWORD systemInformationSetting(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size) {
    if (SetFileInformationByHandle(handle, infoClass, buffer, size)) return ERROR_SUCCESS;
    return GetLastError();
}

void systemSleep(DWORD milliseconds) { Sleep(milliseconds); }

DWORD systemFinalPathQuery(HANDLE handle, std::wstring& path) {
    const std::optional<std::wstring> got = fillGrowingBuffer([handle](wchar_t* buffer, DWORD size) {
        return GetFinalPathNameByHandleW(handle, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    if (!got) return GetLastError();
    path = *got;
    return ERROR_SUCCESS;
}

}  // namespace qiv::win
