#include "support/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/command_line.hpp"
#include "core/path_text.hpp"
#include "support/folders_by_path.hpp"
#include "support/volume_replays.hpp"
#include "win/base/file_system.hpp"
#include "win/base/folder_listing.hpp"
#include "win/base/handle.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/temp_dir.hpp"

namespace qiv::test {
namespace {

win::FolderListing entriesOf(const std::string& folder) { return win::listFolder(win::extendedPath(folder)); }

// Whether an entry exists at `path` as an entry of its folder (a link is
// not followed).
bool entryListed(const std::string& path) { return win::entryOf(win::extendedPath(path)).has_value(); }

}  // namespace

// Wine's CreateProcessW starts a host program without a process or thread
// object and still reports success, with the handles it gives back never
// written: the process handle reads 0 and the thread handle whatever
// kernelbase's stack held there, often a handle value of this process that
// was in use a moment before. So nothing is waited on or closed: closing
// that "thread" closed a folder handle held by the code under test (a
// removal then met an invalid handle for the folder it was in and passed
// its subfolders by).
bool runHostProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{program.substr(program.rfind('\\') + 1)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const std::wstring application = win::toWide(program);
    std::wstring commandLine = win::toWide(buildCommandLine(words));  // CreateProcessW may write into it
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION notHandles{};
    return CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &notHandles) != FALSE;
}

ScratchFolder::ScratchFolder() {
    const Result<std::string> temp = win::systemTempFolder();
    EXPECT_TRUE(temp.ok()) << temp.error().message();
    if (!temp) return;
    Result<std::unique_ptr<win::GuardedFolder>> made =
        win::makeExtractionFolder(*temp, "qiv-test-", FolderSecurity::SystemDefault);
    EXPECT_TRUE(made.ok()) << made.error().message();
    if (made) path_ = (*made)->path();  // let go of at once
}

ScratchFolder::~ScratchFolder() {
    // A program that has just ended (a probe, a relaunched copy) may hold
    // its file a moment longer.
    for (int attempt = 0; attempt < 50 && !path_.empty() && win::pathExists(path_); ++attempt) {
        if (attempt > 0) Sleep(100);
        removeTree(path_);
    }
}

std::string ScratchFolder::at(std::string_view relative) const { return joinPath({path_, relative}); }

void writeFile(const std::string& path, std::string_view bytes) {
    makeFolder(directoryPart(path));
    Result<win::UniqueHandle> file = createFileByPath(path);
    ASSERT_TRUE(file.ok()) << file.error().message();
    const Status written = win::writeAll(*file, path, bytes.data(), bytes.size());
    ASSERT_TRUE(written.ok()) << written.error().message();
}

std::optional<std::string> readFile(const std::string& path) {
    const win::UniqueHandle file(CreateFileW(win::extendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string content;
    std::vector<char> buffer(65536);
    DWORD got = 0;
    while (ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        content.append(buffer.data(), got);
    }
    return content;
}

void makeFolder(const std::string& path) {
    const Status made = makeFoldersByPath(path);
    ASSERT_TRUE(made.ok()) << made.error().message();
}

bool exists(const std::string& path) { return win::pathExists(path); }

void copyFile(const std::string& from, const std::string& to) {
    makeFolder(directoryPart(to));
    ASSERT_TRUE(CopyFileW(win::extendedPath(from).c_str(), win::extendedPath(to).c_str(), FALSE))
        << "copy " << from << " to " << to << ": " << GetLastError();
}

win::TreeRemoval removeTree(const std::string& path) {
    const std::wstring parent = systemName(directoryPart(path));
    if (parent.empty()) return exists(path) ? win::TreeRemoval::somethingLeft : win::TreeRemoval::complete;
    return win::removeTree(path, win::childPath(parent, win::toWide(path.substr(path.find_last_of("\\/") + 1))));
}

std::wstring folderSearchPattern(std::string_view folder) { return win::childPath(win::extendedPath(folder), L"*"); }

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    const win::FolderListing listing = entriesOf(path);
    for (const win::FolderListing::Entry& entry : listing.entries())
        names.push_back(win::fromWide(listing.name(entry)));
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::pair<std::string, bool>> summary(const win::FolderListing& listing) {
    std::vector<std::pair<std::string, bool>> names;
    for (const win::FolderListing::Entry& entry : listing.entries()) {
        names.emplace_back(win::fromWide(listing.name(entry)), win::FolderListing::walkable(entry));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> listTree(const std::string& root) {
    std::vector<std::string> found;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string relative = pending.back();
        pending.pop_back();
        const win::FolderListing listing = entriesOf(joinPath({root, relative}));
        for (const win::FolderListing::Entry& entry : listing.entries()) {
            const std::string name = win::fromWide(listing.name(entry));
            const std::string child = relative.empty() ? name : relative + "/" + name;
            if (win::FolderListing::walkable(entry)) {
                found.push_back(child + "/");
                pending.push_back(child);
            } else {
                found.push_back(child);
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string hostPath(const std::string& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto toUnix =
        reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    if (toUnix == nullptr) return {};
    char* unixPath = toUnix(win::toWide(path).c_str());
    if (unixPath == nullptr) return {};
    std::string result(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

// Whether something answers at `path`, for a folder that cannot be
// listed at the moment (Wine lists no folder that a handle with DELETE
// access holds): a link to a folder shows as a reparse point, a link to a
// file as its target.
bool attributesAt(const std::string& path) {
    return GetFileAttributesW(win::extendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool makeHostSymlink(const std::string& linkPath, const std::string& target) {
    const std::string unixPath = hostPath(linkPath);
    if (unixPath.empty() || !runHostProgram("Z:\\bin\\ln", {"-s", target, unixPath})) return false;
    const auto made = [&] { return entryListed(linkPath) || attributesAt(linkPath); };
    for (int i = 0; i < 100 && !made(); ++i) Sleep(50);
    return made();
}

void removeHostEntry(const std::string& path) {
    const std::string unixPath = hostPath(path);
    if (!unixPath.empty()) runHostProgram("Z:\\bin\\rm", {"-f", unixPath});
    for (int i = 0; i < 100 && entryListed(path); ++i) Sleep(50);
}

}  // namespace qiv::test
