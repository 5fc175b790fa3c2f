#include "support/tool_start.hpp"

#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

// The C runtime's own splitting of the command line, in UTF-16.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int glob, int* startInfo);

namespace qiv::test {

std::vector<std::string> toolArguments() {
    int argc = 0;
    wchar_t** argv = nullptr;
    wchar_t** env = nullptr;
    int startInfo = 0;
    // The zero turns wildcard expansion off: "*.inf" arrives as written.
    __wgetmainargs(&argc, &argv, &env, 0, &startInfo);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(win::fromWide(argv[i]));
    return arguments;
}

std::string currentFolder() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(size, L'\0');
    // The first call counts the closing NUL, the second does not, so this cuts it off.
    folder.resize(GetCurrentDirectoryW(size, folder.data()));
    return win::fromWide(folder);
}

}  // namespace qiv::test
