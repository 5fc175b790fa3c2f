// Facts about the running process: its command line, its file, the
// system directory, and the marker a first copy leaves for its relaunch.
#include "win/process_info.hpp"

#include <vector>

#include "core/path_text.hpp"
#include "win/late_bind.hpp"
#include "win/system_error.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

constexpr wchar_t kRelaunchMarker[] = L"QIV_RELAUNCHED";

}  // namespace

std::string commandLine() {
    const wchar_t* line = GetCommandLineW();
    return line == nullptr ? std::string() : fromWide(line);
}

Result<std::string> executablePath() {
    // The call truncates silently when the buffer is short: grow until the
    // whole path fits, however long it is.
    std::vector<wchar_t> buffer(MAX_PATH);
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        const DWORD code = GetLastError();
        if (length == 0) return Error("GetModuleFileNameW: " + systemMessage(code));
        if (length < buffer.size()) return fromWide(std::wstring_view(buffer.data(), length));
        if (buffer.size() >= 0x10000) {
            return Error("GetModuleFileNameW: " + systemMessage(ERROR_INSUFFICIENT_BUFFER));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string utilityPath() {
    // The system's own answer, never an environment variable: the utility
    // runs with administrator rights.
    std::vector<wchar_t> buffer(MAX_PATH);
    while (true) {
        const UINT length = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0) return std::string();
        if (length < buffer.size()) {
            return joinPath({fromWide(std::wstring_view(buffer.data(), length)), "pnputil.exe"});
        }
        buffer.resize(length + 1);  // the size needed, terminator included
    }
}

void setRelaunchMarker() {
    SetEnvironmentVariableW(kRelaunchMarker, std::to_wstring(GetCurrentProcessId()).c_str());
}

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
    if (size <= 1) return false;  // unset or empty
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(kRelaunchMarker, value.data(), size));
    return markerNamesParent(value, parentProcessId());
}

}  // namespace qiv::win
