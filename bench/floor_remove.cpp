// The floor that the program's removal of a folder tree is measured
// against: list by handle, delete by handle, nothing else. Each folder is
// opened for listing and deleting, listed with NtQueryDirectoryFile through
// one 64 KiB buffer, and each entry is opened relative to it (links opened
// as themselves), marked for deletion and closed; a folder goes when its
// last entry has and its own handle closes. No checks, no retries.
//
//   floor_remove.exe FOLDER
#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <vector>

#include "floor_walk.hpp"

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                               FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);

namespace {

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG kOpenAsItself = FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT;

HANDLE openChild(HANDLE folder, const wchar_t* name, std::size_t length, bool isFolder) {
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name);
    text.Length = static_cast<USHORT>(length * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const ACCESS_MASK access = DELETE | SYNCHRONIZE | (isFolder ? FILE_LIST_DIRECTORY : 0);
    if (NtCreateFile(&handle, access, &object, &status, nullptr, 0, kShareAll, FILE_OPEN, kOpenAsItself, nullptr, 0) <
        0) {
        return nullptr;
    }
    return handle;
}

void markDeleted(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// Deletes what `folder` holds, depth first, one buffer per level.
void emptyFolder(HANDLE folder) {
    std::vector<unsigned char> buffer(64 * 1024);
    BOOLEAN restart = TRUE;
    while (true) {
        IO_STATUS_BLOCK status{};
        if (NtQueryDirectoryFile(folder, nullptr, nullptr, nullptr, &status, buffer.data(),
                                 static_cast<ULONG>(buffer.size()), FileDirectoryInformation, FALSE, nullptr,
                                 restart) < 0) {
            return;
        }
        restart = FALSE;
        std::size_t offset = 0;
        while (true) {
            FILE_DIRECTORY_INFORMATION entry;
            std::memcpy(&entry, buffer.data() + offset, offsetof(FILE_DIRECTORY_INFORMATION, FileName));
            const auto* name = reinterpret_cast<const wchar_t*>(
                buffer.data() + offset + offsetof(FILE_DIRECTORY_INFORMATION, FileName));
            const std::size_t length = entry.FileNameLength / sizeof(wchar_t);
            const bool dot = name[0] == L'.' && (length == 1 || (length == 2 && name[1] == L'.'));
            if (!dot) {
                const bool isFolder = (entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                      !(entry.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
                const HANDLE child = openChild(folder, name, length, isFolder);
                if (child != nullptr) {
                    if (isFolder) emptyFolder(child);
                    markDeleted(child);
                    CloseHandle(child);
                }
            }
            if (entry.NextEntryOffset == 0) break;
            offset += entry.NextEntryOffset;
        }
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        DWORD written = 0;
        const char usage[] = "usage: floor_remove.exe FOLDER\n";
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), usage, sizeof usage - 1, &written, nullptr);
        return 2;
    }
    const std::wstring root = floorbench::extendedFullPath(argv[1]);
    const HANDLE folder = CreateFileW(root.c_str(), DELETE | FILE_LIST_DIRECTORY | SYNCHRONIZE, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
    if (folder == INVALID_HANDLE_VALUE) return 1;
    emptyFolder(folder);
    markDeleted(folder);
    CloseHandle(folder);
    return 0;
}
