// Not part of the program: the tests' replacement of rows of the folder
// calls' table (folder_calls.hpp), for the life of one object.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "win/extraction_folder/folder_calls.hpp"

namespace qiv::win {

// Replacements of the table's rows, by their names there, so that a test
// names only the rows it replaces ({.queryVolume = ...}); an empty one
// leaves the row as it is. A replacement may pass a call on to the
// system's (systemCreateFile, systemInformationQuery, systemNameQuery, systemFolderQuery,
// systemInformationSetting, systemVolumeQuery, systemSleep, systemFinalPathQuery).
struct FolderCallReplacements {
    std::function<NTSTATUS(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*, ULONG, ULONG, ULONG)>
        createFile = {};
    std::function<DWORD(HANDLE, FILE_INFO_BY_HANDLE_CLASS, void*, DWORD)> queryInformation = {};
    std::function<DWORD(HANDLE, std::wstring&)> queryName = {};
    std::function<NTSTATUS(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, FILE_INFORMATION_CLASS, bool)> queryFolder = {};
    std::function<DWORD(HANDLE, FILE_INFO_BY_HANDLE_CLASS, void*, DWORD)> setInformation = {};
    std::function<Result<VolumeFacts>(const std::string&)> queryVolume = {};
    std::function<void(DWORD)> sleep = {};
    std::function<DWORD(HANDLE, std::wstring&)> queryFinalPath = {};
    std::function<void(std::wstring_view, const FolderListing&)> afterListing = {};
};

// While it lives, the table's rows that it replaces go to its
// replacements; then the table is as it was. One at a time: the tests run
// on one thread.
class ReplacedFolderCalls {
public:
    explicit ReplacedFolderCalls(FolderCallReplacements replacements)
        : replacements_(std::move(replacements)), saved_(folderCalls) {
        active_ = &replacements_;
        // Each row, through the replacement in force.
        if (replacements_.createFile) {
            folderCalls.createFile = [](HANDLE* handle, ACCESS_MASK access, OBJECT_ATTRIBUTES* object,
                                        IO_STATUS_BLOCK* status, ULONG sharing, ULONG disposition, ULONG options) {
                return active_->createFile(handle, access, object, status, sharing, disposition, options);
            };
        }
        if (replacements_.queryInformation) {
            folderCalls.queryInformation = [](HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer,
                                              DWORD size) {
                return active_->queryInformation(handle, infoClass, buffer, size);
            };
        }
        if (replacements_.queryName) {
            folderCalls.queryName = [](HANDLE handle, std::wstring& name) { return active_->queryName(handle, name); };
        }
        if (replacements_.queryFolder) {
            folderCalls.queryFolder = [](HANDLE folder, IO_STATUS_BLOCK* status, void* buffer, ULONG size,
                                         FILE_INFORMATION_CLASS entryClass, bool restart) {
                return active_->queryFolder(folder, status, buffer, size, entryClass, restart);
            };
        }
        if (replacements_.setInformation) {
            folderCalls.setInformation = [](HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer,
                                            DWORD size) {
                return active_->setInformation(handle, infoClass, buffer, size);
            };
        }
        if (replacements_.queryVolume) {
            folderCalls.queryVolume = [](const std::string& folder) { return active_->queryVolume(folder); };
        }
        if (replacements_.sleep) {
            folderCalls.sleep = [](DWORD milliseconds) { active_->sleep(milliseconds); };
        }
        if (replacements_.queryFinalPath) {
            folderCalls.queryFinalPath = [](HANDLE handle, std::wstring& path) {
                return active_->queryFinalPath(handle, path);
            };
        }
        if (replacements_.afterListing) {
            folderCalls.afterListing = [](std::wstring_view folderName, const FolderListing& listing) {
                active_->afterListing(folderName, listing);
            };
        }
    }
    ~ReplacedFolderCalls() {
        folderCalls = saved_;
        active_ = nullptr;
    }
    ReplacedFolderCalls(const ReplacedFolderCalls&) = delete;
    ReplacedFolderCalls& operator=(const ReplacedFolderCalls&) = delete;

private:
    static inline const FolderCallReplacements* active_ = nullptr;
    FolderCallReplacements replacements_;
    FolderCalls saved_;
};

}  // namespace qiv::win
