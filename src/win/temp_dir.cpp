// A fresh folder in the system's temporary folder.
#include "win/temp_dir.hpp"

#include "core/path_text.hpp"
#include "win/file_system.hpp"
#include "win/folder_numbers.hpp"
#include "win/growing_buffer.hpp"
#include "win/handle.hpp"
#include "win/late_bind.hpp"
#include "win/system_error.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

#include <sddl.h>

namespace qiv::win {
namespace {

constexpr int kMaxAttempts = 10000;

using GetTempPathFunction = decltype(&::GetTempPathW);

// GetTempPath2W exists only on recent systems.
GetTempPathFunction tempPathFunction() {
    // A null result means that the system lacks the function. Both have the same signature, so the
    // caller need not know which one it got.
    const GetTempPathFunction newer = late::GetTempPath2W.find();
    return newer != nullptr ? newer : &GetTempPathW;
}

bool isDriveRoot(std::string_view path) {
    return path.size() == 3 && path[1] == ':' && isPathSeparator(path[2]);
}

CreatedFolder createFolder(const std::wstring& extendedPath, SECURITY_ATTRIBUTES* attributes) {
    return createHeldFolder(extendedPath, attributes != nullptr ? attributes->lpSecurityDescriptor : nullptr);
}

struct MadeFolder {
    std::string path;
    UniqueHandle hold;
};

// The descriptor for `security`: none for the system's default.
Result<LocalMemory> descriptorFor(FolderSecurity security) {
    // Returned as it is for SystemDefault: holding nothing is a success here, not an error.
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
    // The lambda swaps the arguments: the system function takes the size first, the buffer filler
    // passes the buffer first.
    const std::optional<std::wstring> temp =
        fillGrowingBuffer([getTempPath](wchar_t* buffer, DWORD size) { return getTempPath(size, buffer); });
    if (!temp) return lastError("GetTempPath");
    std::string folder = fromWide(*temp);
    // "C:\Temp\" becomes "C:\Temp", while "C:\" and a lone separator stay whole.
    if (folder.size() > 1 && isPathSeparator(folder.back()) && !isDriveRoot(folder)) folder.pop_back();
    return folder;
}

Result<std::string> makeTempDirectory(std::string_view prefix) {
    return makeTempDirectoryUsing(prefix, FolderNumbers());
}

Result<std::string> makeTempDirectoryUsing(std::string_view prefix, const std::function<std::uint32_t()>& random) {
    return makeTempDirectoryUsing(prefix, FolderSecurity::SystemDefault, random, createFolder);
}

namespace {

Result<MadeFolder> makeHeldTempDirectory(std::string_view parent, std::string_view prefix, FolderSecurity security,
                                         const std::function<std::uint32_t()>& random, const FolderCreator& create) {
    Result<LocalMemory> descriptor = descriptorFor(security);
    if (!descriptor) return descriptor.error();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor->get(), FALSE};
    SECURITY_ATTRIBUTES* given = *descriptor ? &attributes : nullptr;
    std::string base(parent);
    if (base.empty() || !isPathSeparator(base.back())) base += '\\';
    base += prefix;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        std::string path = base + std::to_string(random());
        CreatedFolder created = create(extendedPath(path), given);
        if (created.handle) return MadeFolder{std::move(path), std::move(created.handle)};
        const DWORD code = created.error;
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) return osError("mkdir", path, code);
    }
    return Error("mkdirtemp " + base + "*: file already exists");
}

}  // namespace

Result<std::unique_ptr<GuardedFolder>> makeExtractionFolder(std::string_view parent, std::string_view prefix,
                                                            FolderSecurity security) {
    Result<MadeFolder> made = makeHeldTempDirectory(parent, prefix, security, FolderNumbers(), createFolder);
    if (!made) return made.error();
    return GuardedFolder::adopt(made->path, std::move(made->hold));
}

Result<std::string> makeTempDirectoryUsing(std::string_view prefix, FolderSecurity security,
                                           const std::function<std::uint32_t()>& random, const FolderCreator& create) {
    Result<std::string> temp = systemTempFolder();
    if (!temp) return temp.error();
    Result<MadeFolder> made = makeHeldTempDirectory(*temp, prefix, security, random, create);
    if (!made) return made.error();
    return made->path;  // the hold closes here
}

}  // namespace qiv::win
