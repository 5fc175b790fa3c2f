// The late bindings: every function of the table binds to the system's
// export from the right library, and a binding that cannot be made ends
// the process with one line and status 2 (in a probe process of its own).
#include "win/base/late_bind.hpp"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "core/path_text.hpp"
#include "support/files.hpp"
#include "support/programs.hpp"
#include "win/base/file_system.hpp"
#include "win/base/late_bind_probe.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/temp_dir.hpp"

namespace qiv::win {
namespace {

using late_binding::AnyFunction;

template <typename Pointer>
AnyFunction any(Pointer pointer) {
    return reinterpret_cast<AnyFunction>(pointer);
}

// What the system itself gives for the name, from the module already
// loaded under that file name.
AnyFunction systemExport(const wchar_t* library, const char* name) {
    const HMODULE module = GetModuleHandleW(library);
    return module == nullptr ? nullptr : reinterpret_cast<AnyFunction>(GetProcAddress(module, name));
}

std::wstring moduleFolder(const wchar_t* library) {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(GetModuleHandleW(library), path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring systemFolder() {
    std::wstring path(32768, L'\0');
    path.resize(GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size())));
    return path;
}

template <typename Pointer>
AnyFunction boundAddress(RequiredFunction<Pointer>& function) {
    return any(function.get());
}

template <typename Pointer>
AnyFunction boundAddress(OptionalFunction<Pointer>& function) {
    return any(function.find());
}

struct TableRow {
    const char* name;
    const char* library;  // the name of the Library value
    late_binding::Need need;
    AnyFunction bound;  // taken first: it loads the library
    AnyFunction boundAgain;
};

// Every row of the program's table, bound twice.
std::vector<TableRow> tableRows() {
#define QIV_TABLE_ROW(library, name, need) \
    {#name, #library, late_binding::Need::need, boundAddress(late::name), boundAddress(late::name)},
    return {QIV_LATE_FUNCTIONS(QIV_TABLE_ROW)};
#undef QIV_TABLE_ROW
}

// "Kernel32" names kernel32.dll.
std::wstring libraryFile(const char* library) {
    std::wstring file = toWide(library);
    for (wchar_t& c : file) c = static_cast<wchar_t>(std::towlower(c));
    return file + L".dll";
}

// The string in the table is the declared name, and the library is the one
// that exports it, loaded from the system directory. A required function
// is always there; an optional one is null exactly where the system lacks
// it. Bound once: the same address on every later use.
TEST(LateFunction, EveryFunctionOfTheTableBindsToTheSystemsExport) {
    const std::vector<TableRow> rows = tableRows();
    ASSERT_FALSE(rows.empty());
    for (const TableRow& row : rows) {
        const std::wstring library = libraryFile(row.library);
        EXPECT_EQ(row.bound, systemExport(library.c_str(), row.name)) << row.name;
        EXPECT_EQ(row.boundAgain, row.bound) << row.name;
        if (row.need == late_binding::Need::Required) {
            EXPECT_NE(row.bound, nullptr) << row.name;
        }
        if (row.bound != nullptr) {
            EXPECT_EQ(moduleFolder(library.c_str()), systemFolder()) << row.name;
        }
    }
    EXPECT_NE(late::SetDefaultDllDirectories.find(), nullptr) << "Wine and Windows 8 on export it";
}

// The typed pointer is called with the declared types: a 32-bit BOOL comes
// back as such, whatever the upper half of the register holds.
TEST(LateFunction, CallsReadAsTheDeclaredFunction) {
    HANDLE token = nullptr;
    EXPECT_FALSE(late::OpenProcessToken(nullptr, TOKEN_QUERY, &token));
    EXPECT_EQ(token, nullptr);
    ASSERT_TRUE(late::OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    TOKEN_ELEVATION_TYPE type{};
    DWORD length = 0;
    // Too small a buffer: failure and the size needed.
    EXPECT_FALSE(late::GetTokenInformation(token, TokenElevationType, &type, 1, &length));
    EXPECT_EQ(length, sizeof type);
    EXPECT_TRUE(late::GetTokenInformation(token, TokenElevationType, &type, sizeof type, &length));
    CloseHandle(token);
}

// ntdll is in every process already: bound from there, nothing loaded.
TEST(LateFunction, BindsFromAnAlreadyLoadedModule) {
    const AnyFunction found = resolveForTest("ntdll.dll", late_binding::LibrarySearch::AlreadyLoaded,
                                             "NtQueryInformationProcess", late_binding::Need::Required,
                                             late_binding::SystemLibraryLoading::BySystemSupport);
    EXPECT_NE(found, nullptr);
    EXPECT_EQ(found, systemExport(L"ntdll.dll", "NtQueryInformationProcess"));
}

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The probe in a folder of its own, with a library that exports the
// functions' names planted beside it as shell32.dll and as advapi32.dll:
// the folder an attacker could write to.
class PlantedLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.empty());
        probe_ = joinPath({folder_, "late_bind_probe.exe"});
        test::copyFile(test::testTool("late_bind_probe"), probe_);
        const std::string tools = directoryPart(test::testTool("late_bind_probe"));
        const std::string planted = joinPath({tools, "planted_library.dll"});
        test::copyFile(planted, joinPath({folder_, "shell32.dll"}));
        test::copyFile(planted, joinPath({folder_, "advapi32.dll"}));
    }
    // The file the probe found the function in, in lower case.
    std::string resolvedFile(const std::vector<std::string>& arguments) {
        const test::ProgramRun run = test::runToolAt(probe_, arguments);
        EXPECT_EQ(run.exitCode, 0u) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string prefix = "resolved ";
        if (run.out.rfind(prefix, 0) != 0 || run.out.back() != '\n') return "<" + run.out + ">";
        return lowerAscii(run.out.substr(prefix.size(), run.out.size() - prefix.size() - 1));
    }

    // The probe has ended by the time the folder goes; its file may stay
    // busy for a moment, which the scratch folder waits out.
    test::ScratchFolder scratch_;
    const std::string& folder_ = scratch_.path();
    std::string probe_;
};

// Both roads, with the search flag and by full path (as on Windows 7
// without the update that brought the flag), take the system's copies.
TEST_F(PlantedLibraries, SystemLibrariesComeFromTheSystemDirectoryOnBothRoads) {
    const std::string system = lowerAscii(fromWide(systemFolder()));
    struct Case {
        const char* library;
        const char* function;
    };
    const Case cases[] = {
        {"shell32.dll", "ShellExecuteW"},
        {"advapi32.dll", "OpenProcessToken"},
        {"kernel32.dll", "SetConsoleTitleW"},  // by full path: the loaded kernel32
    };
    for (const Case& c : cases) {
        const std::string expected = joinPath({system, c.library});
        EXPECT_EQ(resolvedFile({c.library, "system", c.function}), expected) << c.library;
        EXPECT_EQ(resolvedFile({c.library, "system", c.function, "full-path"}), expected) << c.library;
    }
    // The plant works: the standard search order takes it. Were this to
    // fail, the plant would prove nothing above.
    EXPECT_EQ(resolvedFile({"shell32.dll", "standard", "ShellExecuteW"}),
              lowerAscii(joinPath({folder_, "shell32.dll"})));
}

struct FailureCase {
    const char* library;
    const char* search;
    const char* function;
    std::string prefix;
    std::uint32_t code;
};

// The failure line is exact: the program's text, then the system's message
// for the code, one line feed, nothing on standard output, status 2; the
// same on the road without the search flag.
TEST(LateBinding, FailureWritesOneLineAndEndsWithStatus2) {
    const FailureCase cases[] = {
        {"qiv-no-such-library.dll", "system", "F", "Failed to load qiv-no-such-library.dll: ", ERROR_MOD_NOT_FOUND},
        {"qiv-no-such-library.dll", "standard", "F", "Failed to load qiv-no-such-library.dll: ", ERROR_MOD_NOT_FOUND},
        // A library that the process has not loaded is not loaded for it.
        {"shell32.dll", "loaded", "ShellExecuteW", "Failed to load shell32.dll: ", ERROR_MOD_NOT_FOUND},
        {"msvcrt.dll", "standard", "_getchx", "Failed to find _getchx procedure in msvcrt.dll: ", ERROR_PROC_NOT_FOUND},
        {"ntdll.dll", "loaded", "NtNoSuchFunction",
         "Failed to find NtNoSuchFunction procedure in ntdll.dll: ", ERROR_PROC_NOT_FOUND},
        // The exact name is looked up: no case folding, no W suffix added.
        {"kernel32.dll", "system", "setconsoletitlew",
         "Failed to find setconsoletitlew procedure in kernel32.dll: ", ERROR_PROC_NOT_FOUND},
        {"kernel32.dll", "system", "SetConsoleTitle",
         "Failed to find SetConsoleTitle procedure in kernel32.dll: ", ERROR_PROC_NOT_FOUND},
    };
    for (const FailureCase& c : cases) {
        for (const char* road : {"", "full-path"}) {
            std::vector<std::string> arguments = {c.library, c.search, c.function};
            if (*road != '\0') arguments.push_back(road);
            const test::ProgramRun run = test::runTool("late_bind_probe", arguments);
            EXPECT_EQ(run.exitCode, 2u) << c.prefix << road;
            EXPECT_EQ(run.out, "") << c.prefix << road;
            EXPECT_EQ(run.err, c.prefix + systemMessage(c.code) + "\n") << road;
        }
    }
}

// An optional function that cannot be bound is absent, on both roads:
// no line, status 0, and the caller goes on. Where it can be bound it
// comes from the same file as a required one.
TEST(LateBinding, OptionalFunctionThatCannotBeBoundIsAbsent) {
    struct Case {
        const char* library;
        const char* search;
        const char* function;
        std::string out;
    };
    const std::string system = lowerAscii(fromWide(systemFolder()));
    const Case cases[] = {
        {"qiv-no-such-library.dll", "system", "F", "absent\n"},
        {"qiv-no-such-library.dll", "standard", "F", "absent\n"},
        {"shell32.dll", "loaded", "ShellExecuteW", "absent\n"},
        {"ntdll.dll", "loaded", "NtNoSuchFunction", "absent\n"},
        {"kernel32.dll", "system", "SetConsoleTitle", "absent\n"},
        {"shell32.dll", "system", "ShellExecuteW", "resolved " + joinPath({system, "shell32.dll"}) + "\n"},
    };
    for (const Case& c : cases) {
        for (const char* road : {"", "full-path"}) {
            std::vector<std::string> arguments = {c.library, c.search, c.function, "optional"};
            if (*road != '\0') arguments.push_back(road);
            const test::ProgramRun run = test::runTool("late_bind_probe", arguments);
            EXPECT_EQ(run.exitCode, 0u) << c.library << " " << c.function << road;
            EXPECT_EQ(lowerAscii(run.out), c.out) << road;
            EXPECT_EQ(run.err, "") << c.library << " " << c.function << road;
        }
    }
}

}  // namespace
}  // namespace qiv::win
