// The extraction folder, made and held in one call.
#include "win/extraction_folder/temp_dir.hpp"

#include "core/path_text.hpp"
#include "win/base/growing_buffer.hpp"
#include "win/base/handle.hpp"
#include "win/base/late_bind.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/final_path.hpp"
#include "win/extraction_folder/folder_numbers.hpp"
#include "win/extraction_folder/temp_dir_probe.hpp"

#include <sddl.h>

namespace qiv::win {
namespace {

constexpr int kMaxAttempts = 10000;

using GetTempPathFunction = decltype(&::GetTempPathW);

// GetTempPath2W exists only on recent systems.
GetTempPathFunction tempPathFunction() {
    const GetTempPathFunction newer = late::GetTempPath2W.find();
    return newer != nullptr ? newer : &GetTempPathW;
}

bool isDriveRoot(std::string_view path) { return path.size() == 3 && path[1] == ':' && isPathSeparator(path[2]); }

// The descriptor for `security`: none for the system's default.
Result<LocalMemory> descriptorFor(FolderSecurity security) {
    LocalMemory descriptor;
    if (security == FolderSecurity::SystemDefault) return descriptor;
    if (!late::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdministratorsOnlySddl, SDDL_REVISION_1,
                                                                    descriptor.put(), nullptr)) {
        return lastError("ConvertStringSecurityDescriptorToSecurityDescriptorW");
    }
    return descriptor;
}

}  // namespace

Result<std::string> systemTempFolder() {
    const GetTempPathFunction getTempPath = tempPathFunction();
    const std::optional<std::wstring> temp =
        fillGrowingBuffer([getTempPath](wchar_t* buffer, DWORD size) { return getTempPath(size, buffer); });
    if (!temp) return lastError("GetTempPath");
    std::string folder = fromWide(*temp);
    if (folder.size() > 1 && isPathSeparator(folder.back()) && !isDriveRoot(folder)) folder.pop_back();
    return folder;
}

Result<std::unique_ptr<GuardedFolder>> makeNumberedFolder(
    std::string_view parentFolder, std::string_view prefix, FolderSecurity security,
    const std::function<std::uint32_t()>& random, const FolderCreator& create) {
    Result<LocalMemory> descriptor = descriptorFor(security);
    if (!descriptor) return descriptor.error();
    std::string base(parentFolder);
    if (base.empty() || !isPathSeparator(base.back())) base += '\\';
    base += prefix;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        std::string path = base + std::to_string(random());
        CheckedEntry made = create(path, descriptor->get());
        if (made.error == ERROR_ALREADY_EXISTS || made.error == ERROR_FILE_EXISTS) continue;
        Result<CheckedFolder> folder = folderInItsPlace(std::move(made), std::move(path));
        if (!folder) return folder.error();
        // From here on the folder goes by the path that no link of the
        // user's lies on; a folder that has none is not used, and is
        // removed as any held folder is, from the path it was made at.
        Result<std::string> forOthers = pathForOthers(*folder);
        if (!forOthers) {
            GuardedFolder(std::move(*folder)).remove();
            return forOthers.error();
        }
        folder->path = std::move(*forOthers);
        return std::make_unique<GuardedFolder>(std::move(*folder));
    }
    return Error("mkdirtemp " + base + "*: file already exists");
}

Result<std::unique_ptr<GuardedFolder>> makeExtractionFolder(std::string_view parentFolder, std::string_view prefix,
                                                            FolderSecurity security) {
    return makeNumberedFolder(parentFolder, prefix, security, FolderNumbers(), createAndHold);
}

}  // namespace qiv::win
