// Test helpers on real folders: a scratch folder removed when the test
// ends, file helpers, a listing of a whole tree, a host symbolic link, and
// an environment override. Failures stop the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/names.hpp"
#include "core/path_text.hpp"
#include "win/file_system.hpp"
#include "win/handle.hpp"
#include "win/temp_dir.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::test {

class ScratchFolder {
public:
    ScratchFolder() {
        Result<std::string> made = win::makeTempDirectory("qiv-test-");
        EXPECT_TRUE(made.ok()) << made.error().message();
        if (made) path_ = *made;
    }
    ~ScratchFolder() {
        if (!path_.empty()) win::removeTree(path_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string at(std::string_view relative) const { return joinPath({path_, relative}); }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, std::string_view bytes) {
    const Status parent = win::makeDirectories(directoryPart(path));
    ASSERT_TRUE(parent.ok()) << parent.error().message();
    Result<win::UniqueHandle> file = win::createFile(path);
    ASSERT_TRUE(file.ok()) << file.error().message();
    const Status written = win::writeAll(*file, path, bytes.data(), bytes.size());
    ASSERT_TRUE(written.ok()) << written.error().message();
}

inline std::optional<std::string> readFile(const std::string& path) {
    win::UniqueHandle file(CreateFileW(win::extendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string content;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    return content;
}

// Every entry under `root`, relative, with '/' and a trailing '/' for
// folders, sorted; links are listed, not followed.
inline std::vector<std::string> listTree(const std::string& root) {
    std::vector<std::string> found;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string relative = pending.back();
        pending.pop_back();
        const std::wstring pattern = win::listingPattern(joinPath({root, relative}));
        WIN32_FIND_DATAW data;
        win::FindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                              nullptr, 0));
        if (!find.valid()) continue;
        do {
            const std::wstring_view name(data.cFileName);
            if (name == L"." || name == L"..") continue;
            std::string child = relative.empty() ? win::fromWide(name) : relative + "/" + win::fromWide(name);
            if (isWalkableFolder(data.dwFileAttributes, data.dwReserved0)) {
                found.push_back(child + "/");
                pending.push_back(child);
            } else {
                found.push_back(child);
            }
        } while (FindNextFileW(find.get(), &data));
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Under Wine: starts a host program (arguments: host paths and texts).
// Wine gives no usable handle to wait on, so callers poll for the effect.
// False when the program could not be started.
inline bool runHostProgram(const std::wstring& program, const std::vector<std::string>& arguments) {
    std::wstring commandLine = program.substr(program.rfind(L'\\') + 1);
    for (const std::string& argument : arguments) commandLine += L" \"" + win::toWide(argument) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        return false;
    }
    const win::ProcessHandles handles(info);
    WaitForSingleObject(handles.process(), 10000);
    return true;
}

// Under Wine: the host's path for a Windows path, empty when there is none.
inline std::string hostPath(const std::string& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto toUnix = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    if (toUnix == nullptr) return {};
    char* unixPath = toUnix(win::toWide(path).c_str());
    if (unixPath == nullptr) return {};
    std::string result(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

// Whether an entry exists at `path` as an entry of its folder (a link is
// not followed).
inline bool entryListed(const std::string& path) {
    WIN32_FIND_DATAW data;
    win::FindHandle find(FindFirstFileExW(win::extendedPath(path).c_str(), FindExInfoBasic, &data,
                                          FindExSearchNameMatch, nullptr, 0));
    return find.valid();
}

// Under Wine: a host symbolic link at `linkPath` pointing to `target`
// (relative to the link's folder), made by the host's own ln; Wine itself
// cannot make Windows links. Such a link shows as a folder with a reparse
// tag of 0. Returns false when no link could be made.
inline bool makeHostSymlink(const std::string& linkPath, const std::string& target) {
    const std::string unixPath = hostPath(linkPath);
    if (unixPath.empty() || !runHostProgram(L"Z:\\bin\\ln", {"-s", target, unixPath})) return false;
    for (int i = 0; i < 100 && !entryListed(linkPath); ++i) Sleep(50);
    return entryListed(linkPath);
}

// Under Wine: removes a host link (Wine can only remove through it).
inline void removeHostEntry(const std::string& path) {
    const std::string unixPath = hostPath(path);
    if (!unixPath.empty()) runHostProgram(L"Z:\\bin\\rm", {"-f", unixPath});
    for (int i = 0; i < 100 && entryListed(path); ++i) Sleep(50);
}

// Sets an environment variable for the life of the object.
class EnvironmentOverride {
public:
    EnvironmentOverride(std::string name, const std::string& value) : name_(win::toWide(name)) {
        const DWORD size = GetEnvironmentVariableW(name_.c_str(), nullptr, 0);
        if (size > 0) {
            std::wstring old(size, L'\0');
            old.resize(GetEnvironmentVariableW(name_.c_str(), old.data(), size));
            old_ = old;
        }
        SetEnvironmentVariableW(name_.c_str(), win::toWide(value).c_str());
    }
    ~EnvironmentOverride() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

}  // namespace qiv::test
