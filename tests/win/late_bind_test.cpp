#include "win/late_bind.hpp"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "win/handle.hpp"
#include "win/late_bind_probe.hpp"
#include "win/probe_run.hpp"
#include "win/system_error.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

std::uintptr_t address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

TEST(WideArgument, IsNulTerminatedUtf16OrNullForATextWithNul) {
    const WideArgument title("virtio 驱动安装");
    ASSERT_NE(title.get(), 0u);
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(title.get()), L"virtio \u9A71\u52A8\u5B89\u88C5");

    const WideArgument empty("");
    ASSERT_NE(empty.get(), 0u);
    EXPECT_EQ(*reinterpret_cast<const wchar_t*>(empty.get()), L'\0');

    EXPECT_EQ(WideArgument(std::string_view("a\0b", 3)).get(), 0u);
    EXPECT_EQ(WideArgument(std::string_view("\0", 1)).get(), 0u);
}

// Three and five arguments, pointers among them, and the results read back.
TEST(CallLate, PassesEveryArgumentThrough) {
    UniqueHandle token;
    const std::uintptr_t opened = callLate(
        LateFunction::OpenProcessToken, {address(GetCurrentProcess()), TOKEN_QUERY, address(token.put())});
    ASSERT_NE(static_cast<std::uint32_t>(opened), 0u);
    ASSERT_TRUE(token);

    TOKEN_ELEVATION_TYPE type{};
    DWORD length = 0;
    const std::uintptr_t got = callLate(LateFunction::GetTokenInformation,
                                        {address(token.get()), TokenElevationType, address(&type), sizeof type,
                                         address(&length)});
    EXPECT_NE(static_cast<std::uint32_t>(got), 0u);
    EXPECT_EQ(length, sizeof type);
    EXPECT_TRUE(type == TokenElevationTypeFull || type == TokenElevationTypeLimited ||
                type == TokenElevationTypeDefault);

    // Too small a buffer: the function reports failure and the needed size.
    length = 0;
    const std::uintptr_t refused = callLate(LateFunction::GetTokenInformation,
                                            {address(token.get()), TokenElevationType, address(&type), 1,
                                             address(&length)});
    EXPECT_EQ(static_cast<std::uint32_t>(refused), 0u);
    EXPECT_EQ(length, sizeof type);
}

// Six arguments: the file (third) and the parameters (fourth) decide
// whether the program starts.
TEST(CallLate, PassesSixArguments) {
    const std::wstring probe = testing::probePath(L"console_probe");
    const WideArgument verb("open");
    const WideArgument file(fromWide(probe));
    const WideArgument parameters("setup");
    const std::uintptr_t started =
        callLate(LateFunction::ShellExecuteW, {0, verb.get(), file.get(), parameters.get(), 0, SW_HIDE});
    EXPECT_GT(started, 32u);

    const WideArgument missing(fromWide(probe) + ".missing.exe");
    const std::uintptr_t refused =
        callLate(LateFunction::ShellExecuteW, {0, verb.get(), missing.get(), parameters.get(), 0, SW_HIDE});
    EXPECT_LE(refused, 32u);
}

TEST(ResolveForTest, FindsWhatTheSystemExports) {
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(kernel32, nullptr);
    EXPECT_EQ(resolveForTest("kernel32.dll", LibrarySearch::SystemDirectory, "SetConsoleTitleW"),
              address(reinterpret_cast<const void*>(GetProcAddress(kernel32, "SetConsoleTitleW"))));
}

struct FailureCase {
    const char* library;
    const char* search;
    const char* function;
    std::string prefix;
    std::uint32_t code;
};

// The failure line is exact: the program's text, then the system's message
// for the code, one line feed, nothing on standard output, status 2.
TEST(LateBinding, FailureWritesOneLineAndEndsWithStatus2) {
    const FailureCase cases[] = {
        {"qiv-no-such-library.dll", "system", "F", "Failed to load qiv-no-such-library.dll: ", ERROR_MOD_NOT_FOUND},
        {"qiv-no-such-library.dll", "standard", "F", "Failed to load qiv-no-such-library.dll: ",
         ERROR_MOD_NOT_FOUND},
        {"msvcrt.dll", "standard", "_getchx", "Failed to find _getchx procedure in msvcrt.dll: ",
         ERROR_PROC_NOT_FOUND},
        // The exact name is looked up: no case folding, no W suffix added.
        {"kernel32.dll", "system", "setconsoletitlew",
         "Failed to find setconsoletitlew procedure in kernel32.dll: ", ERROR_PROC_NOT_FOUND},
        {"kernel32.dll", "system", "SetConsoleTitle", "Failed to find SetConsoleTitle procedure in kernel32.dll: ",
         ERROR_PROC_NOT_FOUND},
    };
    for (const FailureCase& c : cases) {
        const testing::ProbeRun run = testing::runProbe(L"late_bind_probe", {c.library, c.search, c.function});
        EXPECT_EQ(run.exitCode, 2u) << c.prefix;
        EXPECT_EQ(run.out, "") << c.prefix;
        EXPECT_EQ(run.err, c.prefix + systemMessage(c.code) + "\n");
    }
}

}  // namespace
}  // namespace qiv::win
