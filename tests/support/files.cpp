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
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/folder_calls_probe.hpp"
#include "win/extraction_folder/temp_dir.hpp"

namespace qiv::test {
namespace {

win::FolderListing entriesOf(const std::string& folder) { return win::listFolder(win::extendedPath(folder)); }

// Whether an entry exists at `path` as an entry of its folder (a link is
// not followed).
bool entryListed(const std::string& path) { return win::entryOf(win::extendedPath(path)).has_value(); }

// Whether a piece of `relative` ('/' between pieces, one at its end for a
// folder) ends in a dot or a space.
bool hasPieceEndingInDotOrSpace(std::string_view relative) {
    for (std::size_t i = 0; i < relative.size(); ++i) {
        const bool pieceEnds = i + 1 == relative.size() || relative[i + 1] == '/';
        if (pieceEnds && (relative[i] == '.' || relative[i] == ' ')) return true;
    }
    return false;
}

// Wine names an entry whose name ends in a dot or a space by its name
// without them, where Windows gives the name as it is; the removal by
// handle then takes the entry for one that is not where it was opened,
// and leaves it, with what it holds and the folders above it. Those
// entries go by path, the deepest first. Whether any went.
bool removeWhatWineNamesOtherwise(const std::string& root) {
    std::vector<std::string> left = listTree(root);
    std::reverse(left.begin(), left.end());  // what a folder holds sorts after it
    bool removed = false;
    for (const std::string& entry : left) {
        if (!hasPieceEndingInDotOrSpace(entry)) continue;
        const bool folder = entry.back() == '/';
        const std::wstring path =
            win::extendedPath(joinPath({root, folder ? entry.substr(0, entry.size() - 1) : entry}));
        removed = (folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str())) != FALSE || removed;
    }
    return removed;
}

// Before the first test of a program that makes scratch folders: one
// removal of a small tree that nobody holds takes all of it in one pass,
// opening each entry once. Where it leaves something (a removal that
// deletes nothing), every test's scratch folder would be tried for its
// few seconds and left; where it goes over the tree again (a removal that
// takes every answer for one worth waiting for), every removal would wait
// its two seconds. Either way the suite would run for many minutes to say
// only that; the run stops here instead, and says so.
class RemovalWorks : public ::testing::Environment {
public:
    void SetUp() override {
        const Result<std::string> temp = win::systemTempFolder();
        ASSERT_TRUE(temp.ok()) << temp.error().message();
        Result<std::unique_ptr<win::GuardedFolder>> made =
            win::makeExtractionFolder(*temp, "qiv-removal-check-", FolderSecurity::SystemDefault);
        ASSERT_TRUE(made.ok()) << made.error().message();
        const std::string root = (*made)->path();
        made->reset();
        writeFile(joinPath({root, "pkg/sub/a.inf"}), "a");
        writeFile(joinPath({root, "b.inf"}), "b");
        ASSERT_TRUE(SetFileAttributesW(win::extendedPath(joinPath({root, "b.inf"})).c_str(), FILE_ATTRIBUTE_READONLY));
        const std::vector<std::string> planted = listTree(root);
        std::size_t opens = 0;
        {
            const win::ReplacedFolderCalls counted(
                {.createFile = [&](HANDLE* handle, ACCESS_MASK access, OBJECT_ATTRIBUTES* object,
                                   IO_STATUS_BLOCK* status, ULONG sharing, ULONG disposition, ULONG options) {
                    ++opens;
                    return win::systemCreateFile(handle, access, object, status, sharing, disposition, options);
                }});
            removeTree(root);
        }
        ASSERT_FALSE(win::pathExists(root))
            << "one removal of " << root << ", which nobody holds, left " << ::testing::PrintToString(listTree(root))
            << " of " << ::testing::PrintToString(planted)
            << ": the removal leaves what it should take; no test is run";
        ASSERT_EQ(opens, planted.size() + 1)
            << "one removal of " << root << ", which nobody holds, opened its " << planted.size() + 1
            << " entries (the root among them) " << opens << " times: it went over the tree again; no test is run";
    }
};

[[maybe_unused]] const ::testing::Environment* const removalWorks =
    ::testing::AddGlobalTestEnvironment(new RemovalWorks);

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
    if (path_.empty()) return;
    // A program that has just ended (a probe, a relaunched copy) may hold
    // its file a moment longer: tried again for a few seconds, and then
    // what is left fails the test, which says what it left.
    const ULONGLONG until = GetTickCount64() + kScratchRemovalMilliseconds;
    while (removeTree(path_) != win::TreeRemoval::complete && win::pathExists(path_) && GetTickCount64() < until) {
        if (!removeWhatWineNamesOtherwise(path_)) Sleep(100);
    }
    if (win::pathExists(path_)) {
        ADD_FAILURE() << "the scratch folder " << path_ << " is left, holding "
                      << ::testing::PrintToString(listTree(path_));
    }
}

std::string ScratchFolder::at(std::string_view relative) const { return joinPath({path_, relative}); }

Status writeAll(const win::UniqueHandle& file, std::string_view path, const void* data, std::size_t size) {
    const DWORD code = win::writeAllBytes(file, data, size);
    if (code != ERROR_SUCCESS) return win::osError("write", path, code);
    return Status::success();
}

void writeFile(const std::string& path, std::string_view bytes) {
    makeFolder(directoryPart(path));
    Result<win::UniqueHandle> file = createFileByPath(path);
    ASSERT_TRUE(file.ok()) << file.error().message();
    const Status written = writeAll(*file, path, bytes.data(), bytes.size());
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
