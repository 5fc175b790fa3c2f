// System functions that the program calls by name, so that qiv.exe
// imports nothing but KERNEL32.dll and msvcrt.dll: each is bound at its
// first use and kept until the process ends.
//
// To bind another function, add one row to QIV_LATE_FUNCTIONS at the end
// of this file:
//     X(Library, ExportedName, Required)    or    X(..., Optional)
// (include the system header that declares it above the table; declare it
// there yourself if the headers lack it). The test of the table expands
// the same list, so the new row is tested without a second edit.
// A required function is called as
//     late::ExportedName(arguments...)
// with the types of its declaration, checked by the compiler. `decltype`
// of the declaration creates no import (the import-table test guards
// that). An optional function, one that only some Windows releases
// export or whose library may be missing, has no call operator: the
// caller asks late::ExportedName.find(), which gives null where it cannot
// be bound, and checks it.
// A function of another library needs that library first: a name in
// `Library` below and a row of the library table in late_bind.cpp.
//
// Loading, by library:
// - kernel32, shell32, advapi32, ole32: from the system directory only.
//   LoadLibraryExW with LOAD_LIBRARY_SEARCH_SYSTEM32 where the system
//   supports that flag (it has SetDefaultDllDirectories); on Windows 7
//   without that update, kernel32 as already loaded and the others by
//   their full path in the system directory.
// - msvcrt: the system's standard search (a known DLL: the system's copy).
// - ntdll: as already loaded into every process; nothing is loaded.
// A required function whose library cannot be loaded, or that the library
// does not export, writes one line to standard error ("Failed to load X:
// MESSAGE" or "Failed to find F procedure in X: MESSAGE") and ends the
// process with status 2, before the function is called.
#pragma once

#include "win/base/windows.hpp"

// The declarations of the table's functions.
#include <conio.h>
#include <objbase.h>
#include <sddl.h>
#include <shellapi.h>
#include <winternl.h>

// Not in the headers: exported by Windows 11 and recent Windows 10 only.
extern "C" DWORD WINAPI GetTempPath2W(DWORD BufferLength, LPWSTR Buffer);
// Not in the user-mode headers: ntdll's directory query, in every release.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(
    HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext, PIO_STATUS_BLOCK IoStatusBlock,
    PVOID FileInformation, ULONG Length, FILE_INFORMATION_CLASS FileInformationClass, BOOLEAN ReturnSingleEntry,
    PUNICODE_STRING FileName, BOOLEAN RestartScan);
// Not in the user-mode headers: the version as the kernel knows it, in
// every release; unlike GetVersionExW, not shaped by the manifest, but
// answered by the application compatibility layer.
extern "C" NTSTATUS NTAPI RtlGetVersion(PRTL_OSVERSIONINFOW VersionInformation);
// Undocumented, exported by ntdll on every supported release: the running
// release's numbers, which no compatibility layer answers; the build
// carries flag bits above its low 16.
extern "C" VOID NTAPI RtlGetNtVersionNumbers(DWORD* MajorVersion, DWORD* MinorVersion, DWORD* BuildNumber);

namespace qiv::win {

enum class Library { Kernel32, Shell32, Advapi32, Ole32, Msvcrt, Ntdll };

namespace late_binding {

// Any function's address; casts to and from this type are the ones the
// language allows between unrelated function types.
using AnyFunction = void (*)();

enum class Need { Required, Optional };

// The address of `name` in `library`, loading the library at its first
// use. A required function that cannot be bound ends the process with the
// failure line; an optional one gives null.
AnyFunction bind(Library library, const char* name, Need need);

}  // namespace late_binding

template <typename Pointer>
class RequiredFunction;

// A late-bound function that every supported system exports: a failed
// binding ends the process.
template <typename Result, typename... Arguments>
class RequiredFunction<Result (*)(Arguments...)> {
public:
    using Pointer = Result (*)(Arguments...);

    constexpr RequiredFunction(Library library, const char* name) : library_(library), name_(name) {}
    RequiredFunction(const RequiredFunction&) = delete;
    RequiredFunction& operator=(const RequiredFunction&) = delete;

    // Binds at the first call.
    Result operator()(Arguments... arguments) { return get()(arguments...); }

    // The typed address, never null.
    Pointer get() {
        if (address_ == nullptr) {
            address_ = reinterpret_cast<Pointer>(late_binding::bind(library_, name_, late_binding::Need::Required));
        }
        return address_;
    }

    const char* name() const { return name_; }

private:
    Library library_;
    const char* name_;
    Pointer address_ = nullptr;
};

template <typename Pointer>
class OptionalFunction;

// A late-bound function that some systems lack: no call operator, the
// caller checks what find() gives.
template <typename Result, typename... Arguments>
class OptionalFunction<Result (*)(Arguments...)> {
public:
    using Pointer = Result (*)(Arguments...);

    constexpr OptionalFunction(Library library, const char* name) : library_(library), name_(name) {}
    OptionalFunction(const OptionalFunction&) = delete;
    OptionalFunction& operator=(const OptionalFunction&) = delete;

    // The typed address, or null where the library cannot be loaded or
    // does not export the function; asked once.
    Pointer find() {
        if (!asked_) {
            address_ = reinterpret_cast<Pointer>(late_binding::bind(library_, name_, late_binding::Need::Optional));
            asked_ = true;
        }
        return address_;
    }

    const char* name() const { return name_; }

private:
    Library library_;
    const char* name_;
    bool asked_ = false;
    Pointer address_ = nullptr;
};

// The table: every function the program binds late, as
// X(library, exported name, Required or Optional).
#define QIV_LATE_FUNCTIONS(X)                                                                              \
    X(Kernel32, SetConsoleOutputCP, Required)                                                              \
    X(Kernel32, SetConsoleTitleW, Required)                                                                \
    X(Kernel32, SetDefaultDllDirectories, Optional) /* Windows 7 only with an update */                    \
    X(Kernel32, GetTempPath2W, Optional)            /* recent systems only */                              \
    X(Shell32, ShellExecuteW, Required)                                                                    \
    X(Ole32, CoInitializeEx, Optional) /* for ShellExecuteW; the relaunch goes on without it */            \
    X(Ole32, CoUninitialize, Optional)                                                                     \
    X(Advapi32, OpenProcessToken, Required)                                                                \
    X(Advapi32, GetTokenInformation, Required)                                                             \
    X(Advapi32, ConvertStringSecurityDescriptorToSecurityDescriptorW, Required) /* freed with LocalFree */ \
    X(Advapi32, RegGetValueW, Required) /* the system's time limit for a close */                          \
    X(Msvcrt, _getch, Required)                                                                            \
    X(Ntdll, NtCreateFile, Required)         /* opens relative to a folder handle */                       \
    X(Ntdll, NtQueryDirectoryFile, Required) /* lists a folder by its handle */                            \
    X(Ntdll, NtQueryInformationProcess, Optional)                                                          \
    X(Ntdll, NtQueryObject, Required)                /* the name of what a handle opened */                \
    X(Ntdll, NtQueryVolumeInformationFile, Required) /* the device characteristics of a volume */          \
    X(Ntdll, RtlGetNtVersionNumbers, Optional)       /* the build, for what the utility accepts */         \
    X(Ntdll, RtlGetVersion, Required)                /* the build where the first is missing */            \
    X(Ntdll, RtlNtStatusToDosError, Required)

// The program's only global state that changes, beside the library
// table.
// Constant-initialised, so usable from the first line of main.
namespace late {

#define QIV_LATE_FUNCTION(library, name, need) \
    inline constinit need##Function<decltype(&::name)> name{Library::library, #name};
QIV_LATE_FUNCTIONS(QIV_LATE_FUNCTION)
#undef QIV_LATE_FUNCTION

}  // namespace late

}  // namespace qiv::win
