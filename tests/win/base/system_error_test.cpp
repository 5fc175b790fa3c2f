#include "win/base/system_error.hpp"

#include <gtest/gtest.h>

#include "win/base/windows.hpp"

namespace qiv::win {
namespace {

TEST(SystemMessage, IsTheSystemTextWithoutLineBreaks) {
    for (const std::uint32_t code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                                     ERROR_ALREADY_EXISTS, ERROR_DISK_FULL, ERROR_INVALID_NAME}) {
        const std::string message = systemMessage(code);
        ASSERT_FALSE(message.empty()) << code;
        EXPECT_NE(message.rfind("winapi error #", 0), 0u) << code << ": " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << code;
        EXPECT_EQ(message.find('\r'), std::string::npos) << code;
    }
}

TEST(SystemMessage, NamesTheCodeWhenTheSystemHasNoText) {
    // Codes with the customer bit set are never the system's.
    EXPECT_EQ(systemMessage(0x2000FFFFu), "winapi error #536936447");
    EXPECT_EQ(systemMessage(0xE0001234u), "winapi error #3758101044");
}

TEST(OsError, ReadsOperationPathAndMessage) {
    const Error error = osError("open", "C:\\a b\\drivers.zip", ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(error.message(), "open C:\\a b\\drivers.zip: " + systemMessage(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(error.cause(), nullptr);
    EXPECT_EQ(osError("mkdir", "C:\\t\\中文", 0xE0001234u).message(), "mkdir C:\\t\\中文: winapi error #3758101044");
}

TEST(LastError, ReadsTheThreadsLastErrorCode) {
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(lastError("open", "C:\\x\\drivers.zip").message(),
              "open C:\\x\\drivers.zip: " + systemMessage(ERROR_ACCESS_DENIED));
    SetLastError(ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(lastError("GetTempPath").message(), "GetTempPath: " + systemMessage(ERROR_PATH_NOT_FOUND));
    // A code the system has no text for.
    SetLastError(0xE0001234u);
    EXPECT_EQ(lastError("wait for", "pnputil.exe").message(), "wait for pnputil.exe: winapi error #3758101044");
}

}  // namespace
}  // namespace qiv::win
