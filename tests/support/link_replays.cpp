#include "support/link_replays.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/path_text.hpp"
#include "support/files.hpp"
#include "support/volume_replays.hpp"
#include "win/base/file_system.hpp"
#include "win/base/folder_listing.hpp"
#include "win/base/handle.hpp"
#include "win/base/wide.hpp"

namespace qiv::test {
namespace {

constexpr DWORD kMountPointTag = 0xA0000003;    // IO_REPARSE_TAG_MOUNT_POINT: junctions and mount points
constexpr DWORD kSymbolicLinkTag = 0xA000000C;  // IO_REPARSE_TAG_SYMLINK

std::wstring textOf(const UNICODE_STRING* text) {
    if (text == nullptr || text->Buffer == nullptr) return {};
    return std::wstring(text->Buffer, text->Length / sizeof(wchar_t));
}

// The whole name that an open asks for, for messages: relative to its
// folder's handle or, with none, as it is.
std::wstring askedName(const OBJECT_ATTRIBUTES& object) {
    const std::wstring name = textOf(object.ObjectName);
    if (object.RootDirectory == nullptr) return name;
    std::wstring folder;
    if (win::systemNameQuery(object.RootDirectory, folder) != ERROR_SUCCESS) return name;
    return win::childPath(folder, name);
}

std::uint32_t read32(const unsigned char* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void write32(unsigned char* at, std::uint32_t value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

const char* describe(WindowsLink kind) {
    switch (kind) {
        case WindowsLink::junction: return "a junction";
        case WindowsLink::directorySymbolicLink: return "a directory symbolic link";
        case WindowsLink::fileSymbolicLink: break;
    }
    return "a file symbolic link";
}

std::optional<ReplayedLinks::Identity> ReplayedLinks::identityOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) return std::nullopt;
    return Identity{information.dwVolumeSerialNumber,
                    (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

std::optional<ReplayedLinks::Identity> ReplayedLinks::identityAt(const std::string& path) {
    const win::UniqueHandle handle(CreateFileW(win::extendedPath(path).c_str(), FILE_READ_ATTRIBUTES, win::kShareAll,
                                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return std::nullopt;
    return identityOf(handle.get());
}

bool ReplayedLinks::plant(std::string_view where, WindowsLink kind, std::string_view target) {
    const std::string path = tree_.at(where);
    if (kind == WindowsLink::fileSymbolicLink) {
        writeFile(path, "");
    } else {
        makeFolder(path);
    }
    const std::optional<Identity> folder = identityAt(directoryPart(path));
    const std::optional<Identity> self = identityAt(path);
    Link link{systemName(path),
              folder.value_or(Identity{}),
              win::toWide(path.substr(path.find_last_of("\\/") + 1)),
              self.value_or(Identity{}),
              systemName(tree_.scratch().at(target)),
              kind == WindowsLink::junction ? kMountPointTag : kSymbolicLinkTag};
    const bool planted = folder && self && !link.name.empty() && !link.target.empty();
    EXPECT_TRUE(planted) << "no " << describe(kind) << " planted at " << where << " to " << target;
    if (planted) links_.push_back(std::move(link));
    return planted;
}

const ReplayedLinks::Link* ReplayedLinks::linkIn(const std::optional<Identity>& folder, std::wstring_view leaf) const {
    if (!folder) return nullptr;
    for (const Link& link : links_) {
        if (link.folder == *folder && sameText(leaf, link.leaf)) return &link;
    }
    return nullptr;
}

const ReplayedLinks::Link* ReplayedLinks::linkOpenedBy(HANDLE handle) const {
    const std::optional<Identity> identity = identityOf(handle);
    if (!identity) return nullptr;
    for (const Link& link : links_) {
        if (link.self == *identity) return &link;
    }
    return nullptr;
}

std::wstring ReplayedLinks::followedName(const OBJECT_ATTRIBUTES& object, ULONG disposition, ULONG options) const {
    const bool asItself = (options & FILE_OPEN_REPARSE_POINT) != 0 || disposition == FILE_CREATE;
    const std::wstring name = textOf(object.ObjectName);
    if (object.RootDirectory != nullptr) {
        // One piece relative to a folder's handle, as the folder code opens
        // everything below its root: no link lies on the way, one may lie
        // at the end.
        const Link* link = linkIn(identityOf(object.RootDirectory), name);
        return link != nullptr && !asItself ? link->target : std::wstring();
    }
    for (const Link& link : links_) {
        const bool below = name.size() > link.name.size() && name[link.name.size()] == L'\\' &&
                           sameText(std::wstring_view(name).substr(0, link.name.size()), link.name);
        if (below) return link.target + name.substr(link.name.size());
        if (!asItself && sameText(name, link.name)) return link.target;
    }
    return {};
}

void ReplayedLinks::markListed(HANDLE folder, void* buffer, ULONG bytes, FILE_INFORMATION_CLASS entryClass) const {
    if (entryClass != FileIdBothDirectoryInformation && entryClass != FileDirectoryInformation) return;
    const std::size_t nameOffset = entryClass == FileIdBothDirectoryInformation
                                       ? offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileName)
                                       : offsetof(FILE_DIRECTORY_INFORMATION, FileName);
    const std::optional<Identity> folderIdentity = identityOf(folder);
    auto* data = static_cast<unsigned char*>(buffer);
    std::size_t offset = 0;
    while (offset + nameOffset <= bytes) {
        unsigned char* entry = data + offset;
        const std::uint32_t nameBytes = read32(entry + offsetof(FILE_DIRECTORY_INFORMATION, FileNameLength));
        std::wstring name(nameBytes / sizeof(wchar_t), L'\0');
        std::memcpy(name.data(), entry + nameOffset, name.size() * sizeof(wchar_t));
        if (const Link* link = linkIn(folderIdentity, name)) {
            unsigned char* attributes = entry + offsetof(FILE_DIRECTORY_INFORMATION, FileAttributes);
            write32(attributes, read32(attributes) | FILE_ATTRIBUTE_REPARSE_POINT);
            if (entryClass == FileIdBothDirectoryInformation) {
                write32(entry + offsetof(FILE_ID_BOTH_DIR_INFORMATION, EaSize), link->tag);
            }
        }
        const std::uint32_t next = read32(entry + offsetof(FILE_DIRECTORY_INFORMATION, NextEntryOffset));
        if (next == 0) return;
        offset += next;
    }
}

win::FolderCallReplacements ReplayedLinks::calls() {
    win::FolderCallReplacements replacements;
    replacements.createFile = [this](HANDLE* handle, ACCESS_MASK access, OBJECT_ATTRIBUTES* object,
                                     IO_STATUS_BLOCK* status, ULONG sharing, ULONG disposition, ULONG options) {
        const std::wstring followed = followedName(*object, disposition, options);
        if (followed.empty()) {
            return win::systemCreateFile(handle, access, object, status, sharing, disposition, options);
        }
        followed_.push_back(win::fromWide(askedName(*object)));
        UNICODE_STRING text{};
        text.Buffer = const_cast<PWSTR>(followed.c_str());
        text.Length = static_cast<USHORT>(followed.size() * sizeof(wchar_t));
        text.MaximumLength = text.Length;
        OBJECT_ATTRIBUTES toTarget = *object;
        toTarget.RootDirectory = nullptr;
        toTarget.ObjectName = &text;
        return win::systemCreateFile(handle, access, &toTarget, status, sharing, disposition, options);
    };
    replacements.queryInformation = [this](HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer,
                                           DWORD size) {
        const DWORD code = win::systemInformationQuery(handle, infoClass, buffer, size);
        if (code != ERROR_SUCCESS || (infoClass != FileBasicInfo && infoClass != FileAttributeTagInfo)) return code;
        const Link* link = linkOpenedBy(handle);
        if (link == nullptr) return code;
        if (infoClass == FileBasicInfo) {
            static_cast<FILE_BASIC_INFO*>(buffer)->FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        } else {
            auto* tagged = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(buffer);
            tagged->FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            tagged->ReparseTag = link->tag;
        }
        return code;
    };
    replacements.queryFolder = [this](HANDLE folder, IO_STATUS_BLOCK* status, void* buffer, ULONG size,
                                      FILE_INFORMATION_CLASS entryClass, bool restart) {
        const NTSTATUS result = win::systemFolderQuery(folder, status, buffer, size, entryClass, restart);
        if (result >= 0) markListed(folder, buffer, static_cast<ULONG>(status->Information), entryClass);
        return result;
    };
    return replacements;
}

}  // namespace qiv::test
