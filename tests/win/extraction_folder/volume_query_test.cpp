#include "win/extraction_folder/volume_query.hpp"

#include <gtest/gtest.h>

#include "support/drives.hpp"
#include "support/files.hpp"
#include "win/base/system_error.hpp"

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

// What cannot be reached as a folder: one on a drive that does not exist,
// one that is not there, and a file, which opens as readily as a folder.
TEST(SystemVolumeQuery, WhatIsNoFolderIsAnError) {
    test::ScratchFolder scratch;
    test::writeFile(scratch.at("file"), "not a folder");
    for (const std::string& folder : {test::absentDrive() + "\\Temp", scratch.at("missing"), scratch.at("file")}) {
        const Result<VolumeFacts> answer = systemVolumeQuery(folder);
        ASSERT_FALSE(answer.ok()) << folder;
        const std::string start = "open " + folder + ": ";
        EXPECT_EQ(answer.error().message().substr(0, start.size()), start) << answer.error().message();
    }
    const Result<VolumeFacts> file = systemVolumeQuery(scratch.at("file"));
    EXPECT_EQ(file.error().message(), "open " + scratch.at("file") + ": " + systemMessage(ERROR_DIRECTORY));
}

}  // namespace
}  // namespace qiv::win
