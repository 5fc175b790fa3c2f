// Facts about the running process: its command line, its file, the
// system directory and the system's build, and the marker a first copy leaves for its relaunch.
#include "win/process/process_info.hpp"

#include <optional>

#include "core/path_text.hpp"
#include "win/base/growing_buffer.hpp"
#include "win/base/late_bind.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {
namespace {

constexpr wchar_t kRelaunchMarker[] = L"QIV_RELAUNCHED";

}  // namespace

std::uint32_t buildFrom(NtVersionNumbers ntVersionNumbers, VersionQuery versionQuery) {
    if (ntVersionNumbers != nullptr) {
        DWORD major = 0;
        DWORD minor = 0;
        DWORD build = 0;
        ntVersionNumbers(&major, &minor, &build);
        // The bits above the low 16 are flags (0xF0000000 on a free build).
        return build & 0xFFFFu;
    }
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (versionQuery(&version) != 0) return 0;
    return version.dwBuildNumber;
}

std::uint32_t windowsBuild() {
    // RtlGetNtVersionNumbers first: RtlGetVersion is answered by the
    // application compatibility layer, so a user's "compatibility mode:
    // Windows 7" on the program would make it report 7601 on a system whose
    // utility takes the packages. RtlGetVersion only where ntdll lacks the
    // first, which no supported release does.
    return buildFrom(late::RtlGetNtVersionNumbers.find(), late::RtlGetVersion.get());
}

std::string commandLine() {
    const wchar_t* line = GetCommandLineW();
    return line == nullptr ? std::string() : fromWide(line);
}

Result<std::string> executablePath() {
    // The call truncates silently when the buffer is short: the buffer grows
    // until the whole path fits, however long it is.
    const std::optional<std::wstring> path =
        fillGrowingBuffer([](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
    if (!path) return lastError("GetModuleFileNameW");
    return fromWide(*path);
}

std::string utilityPath() {
    // The system's own answer, never an environment variable: the utility
    // runs with administrator rights.
    const std::optional<std::wstring> folder =
        fillGrowingBuffer([](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); });
    if (!folder) return std::string();
    return joinPath({fromWide(*folder), "pnputil.exe"});
}

void setRelaunchMarker() { SetEnvironmentVariableW(kRelaunchMarker, std::to_wstring(GetCurrentProcessId()).c_str()); }

std::optional<std::uint32_t> parentProcessId() {
    const auto query = late::NtQueryInformationProcess.find();
    if (query == nullptr) return std::nullopt;
    PROCESS_BASIC_INFORMATION information{};
    const NTSTATUS status =
        query(GetCurrentProcess(), ProcessBasicInformation, &information, sizeof information, nullptr);
    if (status < 0) return std::nullopt;  // not NT_SUCCESS
    return static_cast<std::uint32_t>(information.InheritedFromUniqueProcessId);
}

bool markerNamesParent(const std::optional<std::wstring>& marker, std::optional<std::uint32_t> parent) {
    if (!marker.has_value()) return false;
    if (!parent.has_value()) return true;
    return *marker == std::to_wstring(*parent);
}

bool isRelaunchedCopy() {
    const DWORD size = GetEnvironmentVariableW(kRelaunchMarker, nullptr, 0);  // terminator included
    if (size <= 1) return false;                                              // unset or empty
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(kRelaunchMarker, value.data(), size));
    return markerNamesParent(value, parentProcessId());
}

}  // namespace qiv::win
