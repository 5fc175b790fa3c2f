// Directory queries answered as volumes that Wine does not imitate answer
// them: the real query for the entry classes a file system implements, its
// refusal for the others. What was asked is kept, for the tests that check
// that a refusal is remembered.
#pragma once

#include <vector>

#include "win/base/windows.hpp"
#include "win/extraction_folder/folder_calls_probe.hpp"

namespace qiv::test {

// What file systems answer, by the values of ntstatus.h (which clashes
// with windows.h).
constexpr NTSTATUS kStatusNoMoreFiles = static_cast<NTSTATUS>(0x80000006);
constexpr NTSTATUS kStatusInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kStatusInvalidDeviceRequest = static_cast<NTSTATUS>(0xC0000010);
constexpr NTSTATUS kStatusInvalidLevel = static_cast<NTSTATUS>(0xC0000148);
constexpr NTSTATUS kStatusNotSupported = static_cast<NTSTATUS>(0xC00000BB);
constexpr NTSTATUS kStatusUnexpectedNetworkError = static_cast<NTSTATUS>(0xC00000C4);

// The directory classes of the FAT and exFAT file systems.
inline const std::vector<FILE_INFORMATION_CLASS> kFatFolderClasses{
    FileDirectoryInformation, FileFullDirectoryInformation, FileIdFullDirectoryInformation,
    FileNamesInformation,     FileBothDirectoryInformation, FileIdBothDirectoryInformation};
// A redirector without the Id classes (SMB1, RDP client drives).
inline const std::vector<FILE_INFORMATION_CLASS> kRedirectorFolderClasses{
    FileDirectoryInformation, FileFullDirectoryInformation, FileNamesInformation, FileBothDirectoryInformation};

class ReplayedVolume {
public:
    ReplayedVolume(std::vector<FILE_INFORMATION_CLASS> answered, NTSTATUS refusal)
        : answered_(std::move(answered)), refusal_(refusal) {}
    ReplayedVolume(const ReplayedVolume&) = delete;
    ReplayedVolume& operator=(const ReplayedVolume&) = delete;

    // The replacement of the table's folder query; it refers to this
    // object.
    decltype(win::FolderCallReplacements::queryFolder) query();
    const std::vector<FILE_INFORMATION_CLASS>& asked() const { return asked_; }

private:
    std::vector<FILE_INFORMATION_CLASS> answered_;
    NTSTATUS refusal_;
    std::vector<FILE_INFORMATION_CLASS> asked_;
};

}  // namespace qiv::test
