#include "win/volume_query.hpp"

#include <gtest/gtest.h>

#include "support/drives.hpp"
#include "support/files.hpp"

namespace qiv::win {
namespace {

constexpr ULONG kRemoteDevice = 0x00000010;  // FILE_REMOTE_DEVICE

// Wine's answers, the ones that its volumes can give: a local folder keeps
// access lists on a fixed drive; the test prefix's network drive says
// remote by its drive type only.
TEST(SystemVolumeQuery, AnswersForALocalAndANetworkFolder) {
    test::ScratchFolder scratch;
    const Result<VolumeFacts> local = systemVolumeQuery(scratch.path());
    ASSERT_TRUE(local.ok()) << local.error().message();
    EXPECT_NE(local->fileSystemFlags & FILE_PERSISTENT_ACLS, 0u);
    EXPECT_EQ(local->driveType, static_cast<UINT>(DRIVE_FIXED));
    EXPECT_EQ(local->deviceCharacteristics & kRemoteDevice, 0u);

    const Result<VolumeFacts> network = systemVolumeQuery(std::string(test::kNetworkDrive) + "\\");
    ASSERT_TRUE(network.ok()) << network.error().message();
    EXPECT_EQ(network->driveType, static_cast<UINT>(DRIVE_REMOTE));
}

TEST(SystemVolumeQuery, AFolderOnADriveThatDoesNotExistIsAnError) {
    const std::string folder = test::absentDrive() + "\\Temp";
    const Result<VolumeFacts> answer = systemVolumeQuery(folder);
    ASSERT_FALSE(answer.ok());
    const std::string start = "open " + folder + ": ";
    EXPECT_EQ(answer.error().message().substr(0, start.size()), start) << answer.error().message();
}

}  // namespace
}  // namespace qiv::win
