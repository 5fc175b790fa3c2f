#include "support/volume_replays.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "win/base/file_system.hpp"
#include "win/base/handle.hpp"
#include "win/base/wide.hpp"

namespace qiv::test {
// Compares without regard to case and without the rules of a language, as suits file names.
bool sameText(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

namespace {

// The system's own name for an open handle; nullopt with the error code in
// `code` when it gives none.
std::optional<std::wstring> systemNameOf(HANDLE handle, DWORD& code) {
    std::wstring name;
    // Asks the system directly: queryName would call the replacement in force, which is where this
    // is called from, and never end.
    code = win::systemNameQuery(handle, name);
    if (code != ERROR_SUCCESS) return std::nullopt;
    return name;
}

// A replacement that changes the names that `rename` changes (nullopt:
// kept) and passes every other query on.
using Renaming = std::function<std::optional<std::wstring>(const std::wstring&)>;

win::FolderCallReplacements renamingNames(Renaming rename) {
    win::FolderCallReplacements replacements;
    replacements.queryName = [rename = std::move(rename)](HANDLE handle, std::wstring& name) {
        DWORD code = ERROR_SUCCESS;
        const std::optional<std::wstring> system = systemNameOf(handle, code);
        if (!system) return code;
        const std::optional<std::wstring> renamed = rename(*system);
        name = renamed ? *renamed : *system;
        return static_cast<DWORD>(ERROR_SUCCESS);
    };
    return replacements;
}

std::string samePath(const std::string& path) { return path; }

}  // namespace

win::FolderCallReplacements fatVolumeQueries() {
    win::FolderCallReplacements replacements;
    replacements.queryInformation = [](HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer,
                                       DWORD size) -> DWORD {
        static constexpr FILE_INFO_BY_HANDLE_CLASS kAnswered[] = {
            FileBasicInfo,
            FileStandardInfo,
            FileNameInfo,
            FileNormalizedNameInfo,
            FileIdBothDirectoryInfo,
            FileIdBothDirectoryRestartInfo,
            FileFullDirectoryInfo,
            FileFullDirectoryRestartInfo,
        };
        if (std::find(std::begin(kAnswered), std::end(kAnswered), infoClass) == std::end(kAnswered)) {
            return ERROR_INVALID_PARAMETER;
        }
        return win::systemInformationQuery(handle, infoClass, buffer, size);
    };
    return replacements;
}

win::FolderCallReplacements namesThroughJunction(std::wstring linkName, std::wstring targetName) {
    return renamingNames([linkName, targetName](const std::wstring& name) -> std::optional<std::wstring> {
        if (name.size() <= linkName.size() || name[linkName.size()] != L'\\' ||
            !sameText(std::wstring_view(name).substr(0, linkName.size()), linkName)) {
            return std::nullopt;  // the link itself, or elsewhere
        }
        return targetName + name.substr(linkName.size());
    });
}

const std::vector<VolumeReplay>& windowsVolumeReplays() {
    static const std::vector<VolumeReplay> replays = {
        {"FAT or exFAT", [](const std::wstring&) { return fatVolumeQueries(); }, samePath},
        {"a TEMP that is a junction", [](const std::wstring& temp) { return namesThroughJunction(temp, kRamTemp); },
         samePath},
        {"a TEMP written as an 8.3 alias", [](const std::wstring&) { return win::FolderCallReplacements{}; },
         shortPath},
    };
    return replays;
}

std::wstring systemName(const std::string& path) {
    const win::UniqueHandle handle(CreateFileW(win::extendedPath(path).c_str(), FILE_READ_ATTRIBUTES, win::kShareAll,
                                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    DWORD code = ERROR_SUCCESS;
    const std::optional<std::wstring> name = handle ? systemNameOf(handle.get(), code) : std::nullopt;
    return name ? *name : std::wstring();
}

std::string shortPath(const std::string& path) {
    const std::wstring wide = win::toWide(path);
    std::wstring alias(wide.size() + 1, L'\0');
    const DWORD length = GetShortPathNameW(wide.c_str(), alias.data(), static_cast<DWORD>(alias.size()));
    if (length == 0 || length >= alias.size()) {
        ADD_FAILURE() << "no short path for " << path;
        return path;
    }
    alias.resize(length);
    const std::string shortened = win::fromWide(alias);
    if (shortened == path) ADD_FAILURE() << path << " has no component with an alias";
    return shortened;
}

}  // namespace qiv::test
