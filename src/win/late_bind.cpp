// The late-bound system functions: four library bindings and six function
// bindings, each resolved at its first use and kept until the process ends.
// This table is the program's only global state.
#include "win/late_bind.hpp"

#include <cstdlib>
#include <iterator>
#include <string>

#include "core/messages.hpp"
#include "win/console.hpp"
#include "win/late_bind_probe.hpp"
#include "win/system_error.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

struct LibraryBinding {
    const char* fileName;
    LibrarySearch search;
    HMODULE module = nullptr;
};

// Any function's address; casts to and from this type are the ones the
// language allows between unrelated function types.
using AnyFunction = void (*)();

struct FunctionBinding {
    const char* name;
    LibraryBinding& library;
    AnyFunction address = nullptr;
};

enum LibraryIndex { kKernel32, kShell32, kAdvapi32, kMsvcrt };

LibraryBinding libraries[] = {
    {"kernel32.dll", LibrarySearch::SystemDirectory},
    {"shell32.dll", LibrarySearch::SystemDirectory},
    {"advapi32.dll", LibrarySearch::SystemDirectory},
    // The system's standard search: msvcrt.dll is a known DLL, so the
    // copy in the system directory is the one taken anyway.
    {"msvcrt.dll", LibrarySearch::StandardOrder},
};

// In the order of LateFunction.
FunctionBinding functions[] = {
    {"SetConsoleOutputCP", libraries[kKernel32]},
    {"SetConsoleTitleW", libraries[kKernel32]},
    {"ShellExecuteW", libraries[kShell32]},
    {"OpenProcessToken", libraries[kAdvapi32]},
    {"GetTokenInformation", libraries[kAdvapi32]},
    {"_getch", libraries[kMsvcrt]},
};

static_assert(std::size(functions) == static_cast<std::size_t>(LateFunction::Getch) + 1);

[[noreturn]] void failBinding(const std::string& what, DWORD code) {
    writeErr(what + ": " + systemMessage(code) + "\n");
    ExitProcess(2);
}

void load(LibraryBinding& library) {
    const DWORD flags = library.search == LibrarySearch::SystemDirectory ? LOAD_LIBRARY_SEARCH_SYSTEM32 : 0;
    library.module = LoadLibraryExW(toWide(library.fileName).c_str(), nullptr, flags);
    if (library.module == nullptr) {
        const DWORD code = GetLastError();
        failBinding(std::string(messages::kFailedToLoad) + library.fileName, code);
    }
}

AnyFunction resolve(FunctionBinding& function) {
    if (function.address != nullptr) return function.address;
    if (function.library.module == nullptr) load(function.library);
    const FARPROC address = GetProcAddress(function.library.module, function.name);
    if (address == nullptr) {
        const DWORD code = GetLastError();
        failBinding(messages::kFailedToFind + std::string(function.name) + messages::kProcedureIn +
                        function.library.fileName, code);
    }
    function.address = reinterpret_cast<AnyFunction>(address);
    return function.address;
}

using Word = std::uintptr_t;

// The address as a function of `count` pointer-sized arguments, called
// with the list. On x64 every integer-class argument is passed the same
// way, so one signature per count serves numbers, handles and pointers.
Word invoke(AnyFunction address, std::initializer_list<Word> arguments) {
    const Word* a = arguments.begin();
    switch (arguments.size()) {
        case 0: return reinterpret_cast<Word (*)()>(address)();
        case 1: return reinterpret_cast<Word (*)(Word)>(address)(a[0]);
        case 2: return reinterpret_cast<Word (*)(Word, Word)>(address)(a[0], a[1]);
        case 3: return reinterpret_cast<Word (*)(Word, Word, Word)>(address)(a[0], a[1], a[2]);
        case 4: return reinterpret_cast<Word (*)(Word, Word, Word, Word)>(address)(a[0], a[1], a[2], a[3]);
        case 5:
            return reinterpret_cast<Word (*)(Word, Word, Word, Word, Word)>(address)(a[0], a[1], a[2], a[3], a[4]);
        case 6:
            return reinterpret_cast<Word (*)(Word, Word, Word, Word, Word, Word)>(address)(a[0], a[1], a[2], a[3],
                                                                                          a[4], a[5]);
    }
    // No system function of the table takes more; a call with more is a
    // programming error, not a run-time condition.
    std::abort();
}

}  // namespace

std::uintptr_t callLate(LateFunction function, std::initializer_list<std::uintptr_t> arguments) {
    return invoke(resolve(functions[static_cast<std::size_t>(function)]), arguments);
}

std::uintptr_t resolveForTest(std::string_view library, LibrarySearch search, std::string_view function) {
    const std::string libraryName(library);
    const std::string functionName(function);
    LibraryBinding libraryBinding{libraryName.c_str(), search};
    FunctionBinding functionBinding{functionName.c_str(), libraryBinding};
    return reinterpret_cast<std::uintptr_t>(resolve(functionBinding));
}

WideArgument::WideArgument(std::string_view utf8) {
    if (utf8.find('\0') == std::string_view::npos) text_ = toWide(utf8);
}

std::uintptr_t WideArgument::get() const {
    return text_ ? reinterpret_cast<std::uintptr_t>(text_->c_str()) : 0;
}

}  // namespace qiv::win
