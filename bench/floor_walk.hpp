// The floor's folder walk: FindFirstFileExW over \\?\ paths, one folder
// at a time from a stack, links not followed, no sorting, no text
// conversion. What the program's own walk is measured against.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace floorbench {

inline bool endsWithInf(const wchar_t* name) {
    const std::size_t length = wcslen(name);
    if (length < 4) return false;
    const wchar_t* tail = name + length - 4;
    return tail[0] == L'.' && (tail[1] | 0x20) == L'i' && (tail[2] | 0x20) == L'n' && (tail[3] | 0x20) == L'f';
}

// The .inf files under an absolute \\?\ root, relative to it.
inline std::vector<std::wstring> walkInfs(const std::wstring& root) {
    std::vector<std::wstring> found;
    std::vector<std::wstring> pending{L""};  // relative folder paths
    WIN32_FIND_DATAW data;
    while (!pending.empty()) {
        const std::wstring relative = std::move(pending.back());
        pending.pop_back();
        const std::wstring folder = relative.empty() ? root : root + L'\\' + relative;
        const std::wstring pattern = folder + L"\\*";
        HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            const wchar_t* name = data.cFileName;
            if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
            const bool folderEntry = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                     !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
            if (folderEntry) {
                pending.push_back(relative.empty() ? std::wstring(name) : relative + L'\\' + name);
            } else if (endsWithInf(name)) {
                found.push_back(relative.empty() ? std::wstring(name) : relative + L'\\' + name);
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    return found;
}

// "\\?\" and the full path of a folder given in any form.
inline std::wstring extendedFullPath(const wchar_t* path) {
    std::wstring full(GetFullPathNameW(path, 0, nullptr, nullptr), L'\0');
    full.resize(GetFullPathNameW(path, static_cast<DWORD>(full.size()), full.data(), nullptr));
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    return L"\\\\?\\" + full;
}

// One line per file, as the program lists packages, in one write.
inline void printListing(const std::vector<std::wstring>& paths) {
    std::string text = std::to_string(paths.size()) + " .inf files\n";
    for (const std::wstring& path : paths) {
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0, nullptr, nullptr);
        std::string line(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), line.data(), size, nullptr,
                            nullptr);
        text += "    " + line + "\n";
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace floorbench
