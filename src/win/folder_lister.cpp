// Listing folders by handle. The entries are read out of the buffer with
// memcpy and checked against the bytes the system wrote: a careless
// file-system driver may leave them unaligned, and nothing here trusts an
// offset it has not checked.
#include "win/folder_lister.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "win/late_bind.hpp"

namespace qiv::win {
namespace {

constexpr ULONG kBufferBytes = 64 * 1024;

// The fields that every directory class starts with, where they lie.
constexpr std::size_t kNextEntryOffset = offsetof(FILE_DIRECTORY_INFORMATION, NextEntryOffset);
constexpr std::size_t kAttributesOffset = offsetof(FILE_DIRECTORY_INFORMATION, FileAttributes);
constexpr std::size_t kNameLengthOffset = offsetof(FILE_DIRECTORY_INFORMATION, FileNameLength);
static_assert(offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileAttributes) == kAttributesOffset);
static_assert(offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileNameLength) == kNameLengthOffset);

// Where a class puts the name and, if it has one, the reparse tag (in
// EaSize for an entry with the reparse-point attribute).
struct EntryLayout {
    std::size_t nameOffset;
    std::size_t tagOffset;  // 0: none
};

EntryLayout layoutOf(FILE_INFORMATION_CLASS entryClass) {
    if (entryClass == FileIdBothDirectoryInformation) {
        return {offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileName), offsetof(FILE_ID_BOTH_DIR_INFORMATION, EaSize)};
    }
    return {offsetof(FILE_DIRECTORY_INFORMATION, FileName), 0};
}

std::uint32_t read32(const unsigned char* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// What a file system answers for a class it does not implement.
bool refusesClass(DWORD code) {
    return code == ERROR_INVALID_PARAMETER || code == ERROR_INVALID_LEVEL || code == ERROR_NOT_SUPPORTED ||
           code == ERROR_INVALID_FUNCTION;
}

// Adds the entries of the `bytes` the system wrote; false at the first one
// that does not lie within them (or overlaps the one after it).
bool addEntries(FolderListing& listing, const unsigned char* data, std::size_t bytes, const EntryLayout& layout,
                std::wstring& name) {
    std::size_t offset = 0;
    while (true) {
        if (bytes - offset < layout.nameOffset) return false;
        const unsigned char* entry = data + offset;
        const std::uint32_t next = read32(entry + kNextEntryOffset);
        const std::uint32_t nameBytes = read32(entry + kNameLengthOffset);
        const std::size_t entryBytes = layout.nameOffset + nameBytes;
        if (nameBytes == 0 || nameBytes % sizeof(wchar_t) != 0 || nameBytes > bytes - offset - layout.nameOffset) {
            return false;
        }
        name.resize(nameBytes / sizeof(wchar_t));
        std::memcpy(name.data(), entry + layout.nameOffset, nameBytes);
        if (!isDotEntry(name)) {
            const std::uint32_t attributes = read32(entry + kAttributesOffset);
            const bool tagged = layout.tagOffset != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            listing.add(name, attributes, tagged ? read32(entry + layout.tagOffset) : 0);
        }
        if (next == 0) return true;
        if (next < entryBytes || next > bytes - offset) return false;
        offset += next;
    }
}

}  // namespace

FolderLister::FolderLister(FolderQuery query)
    : query_(std::move(query)), buffer_(new std::uint64_t[kBufferBytes / sizeof(std::uint64_t)]) {}

FolderListing FolderLister::list(HANDLE folder) {
    FolderListing listing;
    std::wstring name;
    FolderScan scan = FolderScan::fromStart;
    while (true) {
        IO_STATUS_BLOCK status{};
        const NTSTATUS result = query_(folder, &status, buffer_.get(), kBufferBytes, entryClass_, scan);
        if (result < 0) {  // errors and warnings alike
            const DWORD code = late::RtlNtStatusToDosError(result);
            if (code == ERROR_NO_MORE_FILES) return listing;
            if (scan == FolderScan::fromStart) {
                // No entry at all, not even "." and "..": a drive root on FAT.
                if (code == ERROR_FILE_NOT_FOUND) return listing;
                if (refusesClass(code) && entryClass_ != FileDirectoryInformation) {
                    entryClass_ = FileDirectoryInformation;
                    continue;
                }
            }
            listing.cutShort(code);
            return listing;
        }
        scan = FolderScan::onwards;
        const std::size_t bytes = std::min<std::size_t>(status.Information, kBufferBytes);
        if (!addEntries(listing, reinterpret_cast<const unsigned char*>(buffer_.get()), bytes, layoutOf(entryClass_),
                        name)) {
            listing.cutShort(ERROR_INVALID_DATA);
            return listing;
        }
    }
}

}  // namespace qiv::win
