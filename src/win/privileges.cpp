// Whether the process runs elevated, and the relaunch through the
// elevation prompt. advapi32 and shell32 are reached only by late binding.
#include "win/privileges.hpp"

#include <cstdint>

#include "core/path_text.hpp"
#include "win/handle.hpp"
#include "win/late_bind.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

constexpr std::uintptr_t kTokenQuery = 8;       // TOKEN_QUERY
constexpr std::uintptr_t kTokenElevation = 20;  // TOKEN_INFORMATION_CLASS TokenElevation
constexpr std::uintptr_t kShowNormal = 1;       // SW_SHOWNORMAL

std::uintptr_t address(void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

}  // namespace

bool isAdmin() {
    HANDLE process = GetCurrentProcess();
    if (process == nullptr) return false;

    UniqueHandle token;
    const std::uintptr_t opened = callLate(
        LateFunction::OpenProcessToken, {address(process), kTokenQuery, address(token.put())});
    if (opened == 0) return false;

    // TOKEN_ELEVATION is a single 32-bit field.
    std::uint32_t elevation = 0;
    std::uint32_t returnedLength = 0;
    const std::uintptr_t queried =
        callLate(LateFunction::GetTokenInformation,
                 {address(token.get()), kTokenElevation, address(&elevation), sizeof elevation,
                  address(&returnedLength)});
    // callLate passes pointer-sized values; BOOL results live in the low 32 bits.
    return static_cast<std::uint32_t>(queried) != 0 && elevation != 0;
}

bool relaunchElevated(const std::string& executablePath) {
    const WideArgument verb("runas");
    const WideArgument file(executablePath);
    const WideArgument folder(directoryPart(executablePath));
    const std::uintptr_t result = callLate(
        LateFunction::ShellExecuteW, {0, verb.get(), file.get(), 0, folder.get(), kShowNormal});
    return result > 32;
}

}  // namespace qiv::win
