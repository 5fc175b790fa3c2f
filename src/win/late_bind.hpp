// System functions that the program calls by name, so that qiv.exe
// imports nothing but KERNEL32.dll and msvcrt.dll: each is bound at its
// first use and kept until the process ends.
//
// To bind another function, add one line to the table at the end of this
// file:
//     QIV_LATE_FUNCTION(Library, ExportedName);
// (include the system header that declares it above the table; declare it
// there yourself if the headers lack it). Then call it as
//     late::ExportedName(arguments...)
// with the types of its declaration, checked by the compiler. `decltype`
// of the declaration creates no import (the import-table test guards
// that). A function that only some Windows releases export is asked for
// with late::ExportedName.find(), which gives null where it is missing.
// A function of another library needs that library first: a name in
// `Library` below and a row of the library table in late_bind.cpp.
//
// Loading, by library:
// - kernel32, shell32, advapi32: from the system directory only.
//   LoadLibraryExW with LOAD_LIBRARY_SEARCH_SYSTEM32 where the system
//   supports that flag (it has SetDefaultDllDirectories); on Windows 7
//   without that update, kernel32 as already loaded and the others by
//   their full path in the system directory.
// - msvcrt: the system's standard search (a known DLL: the system's copy).
// - ntdll: as already loaded into every process; nothing is loaded.
// A library that cannot be loaded, or a function that it does not export,
// writes one line to standard error ("Failed to load X: MESSAGE" or
// "Failed to find F procedure in X: MESSAGE") and ends the process with
// status 2, before the function is called.
#pragma once

#include "win/windows.hpp"

// The declarations of the table's functions.
#include <conio.h>
#include <sddl.h>
#include <shellapi.h>
#include <winternl.h>

// Not in the headers: exported by Windows 11 and recent Windows 10 only.
extern "C" DWORD WINAPI GetTempPath2W(DWORD BufferLength, LPWSTR Buffer);

namespace qiv::win {

enum class Library { Kernel32, Shell32, Advapi32, Msvcrt, Ntdll };

namespace late_binding {

// Any function's address; casts to and from this type are the ones the
// language allows between unrelated function types.
using AnyFunction = void (*)();

enum class IfMissing { Fail, GiveNull };

// The address of `name` in `library`, loading the library at its first use.
// Every failure ends the process with the failure line, except a function
// that is missing when `ifMissing` is GiveNull: then null.
AnyFunction bind(Library library, const char* name, IfMissing ifMissing);

}  // namespace late_binding

template <typename Pointer>
class LateFunction;

// One late-bound function, with the type of its declaration.
template <typename Result, typename... Arguments>
class LateFunction<Result (*)(Arguments...)> {
public:
    using Pointer = Result (*)(Arguments...);

    constexpr LateFunction(Library library, const char* name) : library_(library), name_(name) {}
    LateFunction(const LateFunction&) = delete;
    LateFunction& operator=(const LateFunction&) = delete;

    // Binds at the first call; a failed binding ends the process.
    Result operator()(Arguments... arguments) { return get()(arguments...); }

    // The typed address; a failed binding ends the process.
    Pointer get() {
        if (state_ != State::Found) {
            address_ = reinterpret_cast<Pointer>(late_binding::bind(library_, name_, late_binding::IfMissing::Fail));
            state_ = State::Found;
        }
        return address_;
    }

    // The typed address, or null where this system does not export the
    // function. A library that cannot be loaded still ends the process.
    Pointer find() {
        if (state_ == State::Unbound) {
            const late_binding::AnyFunction found =
                late_binding::bind(library_, name_, late_binding::IfMissing::GiveNull);
            address_ = reinterpret_cast<Pointer>(found);
            state_ = found != nullptr ? State::Found : State::Missing;
        }
        return address_;
    }

    const char* name() const { return name_; }

private:
    enum class State { Unbound, Found, Missing };

    Library library_;
    const char* name_;
    State state_ = State::Unbound;
    Pointer address_ = nullptr;
};

// The table: every function the program binds late, and the program's only
// global state. Constant-initialised, so usable from the first line of main.
#define QIV_LATE_FUNCTION(library, name) \
    inline constinit LateFunction<decltype(&::name)> name { Library::library, #name }

namespace late {

QIV_LATE_FUNCTION(Kernel32, SetConsoleOutputCP);
QIV_LATE_FUNCTION(Kernel32, SetConsoleTitleW);
QIV_LATE_FUNCTION(Kernel32, SetDefaultDllDirectories);  // Windows 7 only with an update
QIV_LATE_FUNCTION(Kernel32, GetTempPath2W);             // recent systems only
QIV_LATE_FUNCTION(Shell32, ShellExecuteW);
QIV_LATE_FUNCTION(Advapi32, OpenProcessToken);
QIV_LATE_FUNCTION(Advapi32, GetTokenInformation);
QIV_LATE_FUNCTION(Advapi32, ConvertStringSecurityDescriptorToSecurityDescriptorW);  // freed with LocalFree
QIV_LATE_FUNCTION(Msvcrt, _getch);
QIV_LATE_FUNCTION(Ntdll, NtCreateFile);  // opens relative to a folder handle
QIV_LATE_FUNCTION(Ntdll, NtQueryInformationProcess);
QIV_LATE_FUNCTION(Ntdll, RtlNtStatusToDosError);

}  // namespace late

#undef QIV_LATE_FUNCTION

}  // namespace qiv::win
