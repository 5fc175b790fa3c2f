// The extraction on the volumes and TEMP folders that Windows has and Wine
// does not, replayed through the information query: the folder is made
// and held, members are written, overwritten and made below it, and the
// removal, checking the folder against its record, takes all of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/files.hpp"
#include "support/folders_by_path.hpp"
#include "support/volume_replays.hpp"
#include "win/base/file_system.hpp"
#include "win/extraction_folder/guarded_folder.hpp"
#include "win/extraction_folder/temp_dir.hpp"
#include "win/extraction_folder/tree_removal.hpp"

namespace qiv::win {
namespace {

class ExtractionOnAWindowsVolume : public ::testing::TestWithParam<test::VolumeReplay> {};

TEST_P(ExtractionOnAWindowsVolume, MakesTheFolderAndWritesBelowIt) {
    const test::VolumeReplay& c = GetParam();
    test::ScratchFolder temp;
    std::unique_ptr<GuardedFolder> folder;
    {
        const ReplacedFolderCalls replaced(c.forTemp(test::systemName(temp.path())));
        Result<std::unique_ptr<GuardedFolder>> made =
            makeExtractionFolder(c.tempPath(temp.path()), "qiv-virtio-", FolderSecurity::AdministratorsOnly);
        ASSERT_TRUE(made.ok()) << c.what << ": " << made.error().message();
        folder = std::move(*made);
        FolderWriter writer = folder->writer();
        const std::string member = folder->path() + "\\NetKVM\\w10\\netkvm.inf";
        for (const std::string content : {"an earlier member of the same name", "[Version]"}) {
            Result<UniqueHandle> file = writer.createFile(test::piecesOf("NetKVM\\w10\\netkvm.inf"));
            ASSERT_TRUE(file.ok()) << c.what << ": " << file.error().message();
            ASSERT_TRUE(test::writeAll(*file, member, content.data(), content.size()).ok()) << c.what;
        }
        const Status madeFolder = writer.makeFolders(test::piecesOf("viostor\\w10"));
        ASSERT_TRUE(madeFolder.ok()) << c.what << ": " << madeFolder.error().message();
    }
    const std::string path = folder->path();
    const std::wstring record = folder->recordedName();
    folder.reset();
    EXPECT_EQ(test::listTree(path),
              (std::vector<std::string>{"NetKVM/", "NetKVM/w10/", "NetKVM/w10/netkvm.inf", "viostor/", "viostor/w10/"}))
        << c.what;
    EXPECT_EQ(test::readFile(path + "\\NetKVM\\w10\\netkvm.inf"), "[Version]") << c.what;

    const ReplacedFolderCalls replaced(c.forTemp(test::systemName(temp.path())));
    EXPECT_EQ(removeTree(path, record), TreeRemoval::complete) << c.what;
    EXPECT_FALSE(test::exists(path)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, ExtractionOnAWindowsVolume, ::testing::ValuesIn(test::windowsVolumeReplays()));

}  // namespace
}  // namespace qiv::win
