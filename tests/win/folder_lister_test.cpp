// Listing by handle: what the path listing shows, on volumes that refuse
// the IdBoth class too, cut short by an error part way, and safe against
// entries that do not lie where they say.
#include "win/folder_lister.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/files.hpp"
#include "support/folder_replays.hpp"
#include "win/file_system.hpp"
#include "win/handle.hpp"
#include "win/wide.hpp"

namespace qiv::win {
namespace {

using test::ScratchFolder;
using test::writeFile;

// Names and whether each is walkable, sorted for comparison.
std::vector<std::pair<std::string, bool>> summary(const FolderListing& listing) {
    std::vector<std::pair<std::string, bool>> names;
    for (const FolderListing::Entry& entry : listing.entries()) {
        names.emplace_back(fromWide(listing.name(entry)), FolderListing::walkable(entry));
    }
    std::sort(names.begin(), names.end());
    return names;
}

UniqueHandle openFolder(const std::string& path) {
    return UniqueHandle(CreateFileW(extendedPath(path).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// A folder of a few entries, two of them folders.
class FolderWithEntries : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(scratch_.at("a.inf"), "x");
        writeFile(scratch_.at("x y.txt"), "x");
        writeFile(scratch_.at("sub/inner.inf"), "x");
        writeFile(scratch_.at("other/inner.inf"), "x");
        handle_ = openFolder(scratch_.path());
        ASSERT_TRUE(handle_.valid());
    }

    const std::vector<std::pair<std::string, bool>> expected_{
        {"a.inf", false}, {"other", true}, {"sub", true}, {"x y.txt", false}};
    ScratchFolder scratch_;
    UniqueHandle handle_;
};

TEST_F(FolderWithEntries, ListsByHandleWhatThePathListingShows) {
    FolderLister lister;
    const FolderListing listing = lister.list(handle_.get());
    EXPECT_TRUE(listing.complete());
    EXPECT_EQ(summary(listing), expected_);
    EXPECT_EQ(summary(listing), summary(listFolder(extendedPath(scratch_.path()))));
}

struct VolumeCase {
    const char* what;
    const std::vector<FILE_INFORMATION_CLASS>* answered;
    NTSTATUS refusal;
    bool refusesIdBoth;
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.what; }

class ListingOnVolume : public FolderWithEntries, public ::testing::WithParamInterface<VolumeCase> {};

// The same entries on every volume; a refused class is asked for once,
// then the lister goes straight to the one every file system answers.
TEST_P(ListingOnVolume, ListsEveryEntryAndAsksForARefusedClassOnce) {
    const VolumeCase& c = GetParam();
    test::ReplayedVolume volume(*c.answered, c.refusal);
    FolderLister lister(volume.query());
    const FolderListing first = lister.list(handle_.get());
    EXPECT_TRUE(first.complete()) << c.what << ": " << first.error();
    EXPECT_EQ(summary(first), expected_) << c.what;
    const UniqueHandle sub = openFolder(scratch_.at("sub"));
    const FolderListing second = lister.list(sub.get());
    EXPECT_EQ(summary(second), (std::vector<std::pair<std::string, bool>>{{"inner.inf", false}})) << c.what;
    const auto idBothQueries = std::count(volume.asked().begin(), volume.asked().end(), FileIdBothDirectoryInformation);
    // Two queries a folder where the class is answered: the entries, then
    // "no more files".
    EXPECT_EQ(idBothQueries, c.refusesIdBoth ? 1 : 4) << c.what;
}

const VolumeCase kVolumes[] = {
    {"FAT and exFAT", &test::kFatFolderClasses, test::kStatusInvalidParameter, false},
    {"a redirector: invalid info class", &test::kRedirectorFolderClasses, test::kStatusInvalidInfoClass, true},
    {"a redirector: invalid parameter", &test::kRedirectorFolderClasses, test::kStatusInvalidParameter, true},
    {"a redirector: invalid level", &test::kRedirectorFolderClasses, test::kStatusInvalidLevel, true},
    {"a redirector: not supported", &test::kRedirectorFolderClasses, test::kStatusNotSupported, true},
    {"a redirector: invalid device request", &test::kRedirectorFolderClasses, test::kStatusInvalidDeviceRequest, true},
};

INSTANTIATE_TEST_SUITE_P(Table, ListingOnVolume, ::testing::ValuesIn(kVolumes));

// The real query through a small buffer takes a few batches; an error in
// the third keeps what the first two gave and cuts the listing short.
TEST_F(FolderWithEntries, AnErrorPartWayCutsTheListingShort) {
    int calls = 0;
    FolderQuery smallBatches = [&](HANDLE folder, IO_STATUS_BLOCK* status, void* buffer, ULONG,
                                   FILE_INFORMATION_CLASS entryClass, FolderScan scan) {
        ++calls;
        return queryFolderBySystem(folder, status, buffer, 160, entryClass, scan);  // one entry at a time
    };
    FolderLister whole(smallBatches);
    const FolderListing listing = whole.list(handle_.get());
    EXPECT_TRUE(listing.complete());
    EXPECT_EQ(summary(listing), expected_);
    ASSERT_GT(calls, 3);

    int batches = 0;
    FolderLister failing([&](HANDLE folder, IO_STATUS_BLOCK* status, void* buffer, ULONG size,
                             FILE_INFORMATION_CLASS entryClass, FolderScan scan) {
        if (++batches == 3) return test::kStatusUnexpectedNetworkError;
        return smallBatches(folder, status, buffer, size, entryClass, scan);
    });
    const FolderListing cut = failing.list(handle_.get());
    EXPECT_FALSE(cut.complete());
    EXPECT_EQ(cut.error(), static_cast<std::uint32_t>(ERROR_UNEXP_NET_ERR));
    // ".", ".." and the entries of the two batches before the error.
    EXPECT_LT(cut.entries().size(), expected_.size());
}

// FileDirectoryInformation entries written by hand: name, attributes and
// where the next one starts (0: the last), each at `at` bytes.
struct HandEntry {
    std::size_t at;
    std::u16string name;
    std::uint32_t nextOffset;
    std::uint32_t nameBytes;  // written as the length, whatever the name is
};

std::vector<unsigned char> handWritten(const std::vector<HandEntry>& entries, std::size_t bytes) {
    std::vector<unsigned char> data(bytes, 0xCC);
    for (const HandEntry& entry : entries) {
        const std::uint32_t attributes = FILE_ATTRIBUTE_ARCHIVE;
        std::memcpy(&data[entry.at + offsetof(FILE_DIRECTORY_INFORMATION, NextEntryOffset)], &entry.nextOffset, 4);
        std::memcpy(&data[entry.at + offsetof(FILE_DIRECTORY_INFORMATION, FileAttributes)], &attributes, 4);
        std::memcpy(&data[entry.at + offsetof(FILE_DIRECTORY_INFORMATION, FileNameLength)], &entry.nameBytes, 4);
        const std::size_t name = entry.at + offsetof(FILE_DIRECTORY_INFORMATION, FileName);
        const std::size_t room = std::min(entry.name.size() * 2, data.size() - std::min(name, data.size()));
        if (room > 0) std::memcpy(&data[name], entry.name.data(), room);
    }
    return data;
}

struct MalformedCase {
    const char* what;
    std::vector<HandEntry> entries;
    std::size_t bytes;  // what the system says it wrote
    std::vector<std::pair<std::string, bool>> listed;
    bool complete;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.what; }

class HandWrittenEntries : public ::testing::TestWithParam<MalformedCase> {};

// The entries come as FileDirectoryInformation (the lister is told that
// IdBoth is refused) from a buffer written by hand.
TEST_P(HandWrittenEntries, AreReadOnlyWithinWhatTheSystemWrote) {
    const MalformedCase& c = GetParam();
    const std::vector<unsigned char> data = handWritten(c.entries, std::max<std::size_t>(c.bytes, 256));
    bool answered = false;
    FolderLister lister(
        [&](HANDLE, IO_STATUS_BLOCK* status, void* buffer, ULONG size, FILE_INFORMATION_CLASS entryClass, FolderScan) {
            if (entryClass != FileDirectoryInformation) return test::kStatusInvalidInfoClass;
            if (answered) return test::kStatusNoMoreFiles;
            answered = true;
            std::memcpy(buffer, data.data(), std::min<std::size_t>(size, data.size()));
            status->Information = c.bytes;
            return static_cast<NTSTATUS>(0);
        });
    const FolderListing listing = lister.list(nullptr);
    EXPECT_EQ(listing.complete(), c.complete) << c.what;
    EXPECT_EQ(listing.error(), c.complete ? 0u : static_cast<std::uint32_t>(ERROR_INVALID_DATA)) << c.what;
    EXPECT_EQ(summary(listing), c.listed) << c.what;
}

constexpr std::size_t kHeader = offsetof(FILE_DIRECTORY_INFORMATION, FileName);

const MalformedCase kHandWritten[] = {
    {"two entries, the second at an odd offset",
     {{0, u"a", kHeader + 3, 2}, {kHeader + 3, u"b", 0, 2}},
     2 * kHeader + 3 + 2,
     {{"a", false}, {"b", false}},
     true},
    {"the dot entries are left out",
     {{0, u".", 72, 2}, {72, u"..", 72, 4}, {144, u"x", 0, 2}},
     144 + kHeader + 2,
     {{"x", false}},
     true},
    {"the next entry past the bytes written", {{0, u"a", 200, 2}}, 120, {{"a", false}}, false},
    {"the next entry inside this one", {{0, u"a", 8, 2}}, 120, {{"a", false}}, false},
    {"a name past the bytes written", {{0, u"a", 72, 2}, {72, u"long", 0, 400}}, 144, {{"a", false}}, false},
    {"a name of an odd length", {{0, u"a", 0, 3}}, 120, {}, false},
    {"a name of no length", {{0, u"", 0, 0}}, 120, {}, false},
    {"fewer bytes than an entry's fixed part", {{0, u"a", 0, 2}}, kHeader - 1, {}, false},
    {"the system says it wrote more than the buffer holds", {{0, u"a", 0, 2}}, 1u << 20, {{"a", false}}, true},
};

INSTANTIATE_TEST_SUITE_P(Table, HandWrittenEntries, ::testing::ValuesIn(kHandWritten));

}  // namespace
}  // namespace qiv::win
