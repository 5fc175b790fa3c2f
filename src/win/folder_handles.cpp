// Opening and checking entries by handle.
#include "win/folder_handles.hpp"

#include <vector>

#include "core/path_text.hpp"
#include "win/checked_open.hpp"
#include "win/file_system.hpp"
#include "win/folder_listing.hpp"
#include "win/late_bind.hpp"
#include "win/wide.hpp"

namespace qiv::win {
namespace {

// Sharing everything keeps an inspection from blocking another program's reading, writing or
// deleting while the handle is open.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The name of the opened object from its volume's root, as the system
// gives it for the handle (no 260-character limit, unlike
// GetFinalPathNameByHandleW under Wine).
std::optional<std::wstring> finalPathOf(HANDLE handle) {
    std::vector<std::uint32_t> buffer(1024);  // 4-byte aligned, as FILE_NAME_INFO needs
    while (true) {
        const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(buffer[0]));
        if (GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(), size)) {
            const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
            // FileNameLength counts bytes and the name has no terminating NUL, so 24 bytes make a
            // string of 12 units.
            return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
        }
        // The buffer grows from 4 KiB by a factor of four up to 1 MiB; when that is still too
        // small, or on any other error, there is no name.
        if (GetLastError() != ERROR_MORE_DATA || buffer.size() > 64 * 1024) return std::nullopt;
        buffer.resize(buffer.size() * 4);
    }
}

// The counted form of `text` that the native calls take; it points into
// `text`, which must outlive it and hold at most 32767 units.
UNICODE_STRING countedText(std::wstring_view text) {
    UNICODE_STRING counted;
    counted.Buffer = const_cast<PWSTR>(text.data());
    // The length is in bytes in a 16-bit field: 32767 units give 65534, while 32768 would wrap to
    // 0.
    counted.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    counted.MaximumLength = counted.Length;
    return counted;
}

}  // namespace

std::optional<OpenedEntry> describe(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return std::nullopt;
    std::optional<std::wstring> path = finalPathOf(handle);
    if (!path) return std::nullopt;
    return OpenedEntry{tag.FileAttributes, std::move(*path)};
}

bool isRealFolderAt(const OpenedEntry& entry, std::wstring_view expectedFinalPath) {
    // A junction carries the directory attribute as well as the reparse-point one, so the first
    // test alone would let it pass.
    return (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && namedAt(entry.finalPath, expectedFinalPath);
}

bool isPlainFileAt(const OpenedEntry& entry, std::wstring_view expectedFinalPath) {
    return (entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
           namedAt(entry.finalPath, expectedFinalPath);
}

std::wstring childFinalPath(std::wstring_view folderFinalPath, std::wstring_view name) {
    return childPath(folderFinalPath, name);  // the same joining as for listed paths
}

std::optional<std::wstring> expectedFinalPath(std::string_view path) {
    // The parent is asked for its name because final paths start at the volume's root: for
    // "C:\a\b" it answers "\a", and the result is "\a\b". Its own last piece is not followed if it
    // is a link.
    const UniqueHandle parent = openForInspection(extendedPath(directoryPart(path)), 0);
    const std::optional<OpenedEntry> parentEntry = parent ? describe(parent.get()) : std::nullopt;
    if (!parentEntry) return std::nullopt;
    // Without a separator find_last_of gives npos, and adding 1 wraps to 0, so the whole path is
    // the leaf.
    const std::string_view leaf = path.substr(path.find_last_of("\\/") + 1);
    return childFinalPath(parentEntry->finalPath, toWide(leaf));
}

RelativeOpen openRelative(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG shareAccess,
                          ULONG disposition, ULONG options) {
    RelativeOpen opened;
    // A name with a separator or a NUL would reach past the one entry.
    if (name.empty() || name.find_first_of(std::wstring_view(L"\\/\0", 3)) != std::wstring_view::npos ||
        name.size() > 32767) {
        // Refused before any system call, so the handle stays unset; the length limit is the one
        // countedText relies on.
        opened.error = ERROR_INVALID_NAME;
        return opened;
    }
    UNICODE_STRING text = countedText(name);
    OBJECT_ATTRIBUTES object;
    // With `folder` as the root, the lookup starts at the open handle, whatever its path has come
    // to mean since.
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const NTSTATUS result =
        late::NtCreateFile(&handle, access | SYNCHRONIZE, &object, &status, nullptr, FILE_ATTRIBUTE_NORMAL, shareAccess,
                           disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    // Negative statuses cover warnings as well as errors.
    if (result < 0) {
        opened.error = late::RtlNtStatusToDosError(result);
        return opened;
    }
    opened.handle.reset(handle);
    // With a disposition that opens or creates, only this value tells a new entry from one that
    // was already there.
    opened.created = status.Information == FILE_CREATED;
    return opened;
}

UniqueHandle openForInspection(const std::wstring& extendedPath, ACCESS_MASK access) {
    // Backup semantics are what lets CreateFileW open a folder. The attribute access is added even
    // for an `access` of 0, because describe reads the attributes through this handle.
    return UniqueHandle(CreateFileW(extendedPath.c_str(), access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
}

}  // namespace qiv::win
