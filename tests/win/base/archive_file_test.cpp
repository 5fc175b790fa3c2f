#include "win/base/archive_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/files.hpp"
#include "support/zip_builder.hpp"
#include "win/base/system_error.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {
namespace {

using test::ScratchFolder;
using test::writeFile;

std::string bytesOf(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) ^ (i >> 9));
    return bytes;
}

std::string readSome(SequentialFile& file, std::size_t size) {
    std::vector<std::uint8_t> buffer(size);
    Result<std::size_t> got = file.read(buffer);
    EXPECT_TRUE(got.ok()) << got.error().message();
    return got ? std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got)) : std::string();
}

TEST(ArchiveFile, ReadsOnFromItsPositionAndSeeksAnywhere) {
    ScratchFolder scratch;
    const std::string path = scratch.at("data.bin");
    const std::string bytes = bytesOf(100000, 3);
    writeFile(path, bytes);
    Result<std::unique_ptr<SequentialFile>> file = openArchiveFile(path);
    ASSERT_TRUE(file.ok()) << file.error().message();
    SequentialFile& data = **file;
    EXPECT_EQ(data.size(), bytes.size());
    EXPECT_EQ(readSome(data, 10), bytes.substr(0, 10));
    EXPECT_EQ(readSome(data, 10), bytes.substr(10, 10));
    ASSERT_TRUE(data.seek(70000).ok());
    EXPECT_EQ(readSome(data, 40000), bytes.substr(70000));  // short only at the end
    EXPECT_EQ(readSome(data, 10), "");
    ASSERT_TRUE(data.seek(5).ok());
    EXPECT_EQ(readSome(data, 3), bytes.substr(5, 3));
    ASSERT_TRUE(data.seek(bytes.size() + 100).ok());
    EXPECT_EQ(readSome(data, 10), "");
}

TEST(ArchiveFile, FailsOnAMissingFileAndOnAFolder) {
    ScratchFolder scratch;
    const std::string missing = scratch.at("drivers.zip");
    Result<std::unique_ptr<SequentialFile>> file = openArchiveFile(missing);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().message(), "open " + missing + ": " + systemMessage(ERROR_FILE_NOT_FOUND));

    test::makeFolder(missing);
    file = openArchiveFile(missing);
    if (file.ok()) {
        // Some systems open a folder; reading it must fail then.
        std::vector<std::uint8_t> buffer(4);
        const Result<std::size_t> got = (*file)->read(buffer);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().message().substr(0, missing.size() + 7), "read " + missing + ": ");
    } else {
        EXPECT_EQ(file.error().message().substr(0, missing.size() + 7), "open " + missing + ": ");
    }
}

std::string memberBytes(ZipArchive& archive, std::size_t index) {
    Result<ZipMemberStream> stream = archive.openMember(index);
    EXPECT_TRUE(stream.ok()) << stream.error().message();
    if (!stream) return {};
    std::string content;
    std::vector<std::uint8_t> buffer(100000);
    while (true) {
        Result<std::size_t> got = stream->read(buffer);
        EXPECT_TRUE(got.ok()) << got.error().message();
        if (!got || *got == 0) return content;
        content.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
    }
}

// Members larger than the read-ahead buffer, stored and deflated, taken in
// order and out of it, read through the real file.
TEST(OpenZipArchive, ReadsMembersAcrossTheBufferInAnyOrder) {
    ScratchFolder scratch;
    std::vector<test::ZipEntryPlan> entries;
    for (const auto& [name, data, method] :
         {std::tuple{"a.sys", bytesOf(300 * 1024, 1), 0}, std::tuple{"b.inf", std::string(700 * 1024, 'x'), 8},
          std::tuple{"c.cat", bytesOf(5, 2), 0}, std::tuple{"d.dll", bytesOf(600 * 1024, 4), 8}}) {
        test::ZipEntryPlan entry;
        entry.name = name;
        entry.data = data;
        entry.method = static_cast<std::uint16_t>(method);
        entries.push_back(entry);
    }
    const std::string path = scratch.at("drivers.zip");
    writeFile(path, test::buildZip(test::planOf(entries)));
    Result<ZipArchive> archive = openZipArchive(path);
    ASSERT_TRUE(archive.ok()) << archive.error().message();
    ASSERT_EQ(archive->members().size(), entries.size());
    for (const std::size_t index : {0u, 1u, 2u, 3u, 2u, 0u, 3u}) {
        EXPECT_EQ(memberBytes(*archive, index), entries[index].data) << entries[index].name;
    }
}

TEST(OpenZipArchive, ReportsAMissingFileAndAFileThatIsNoArchive) {
    ScratchFolder scratch;
    const std::string path = scratch.at("drivers.zip");
    Result<ZipArchive> archive = openZipArchive(path);
    ASSERT_FALSE(archive.ok());
    EXPECT_EQ(archive.error().message(), "open " + path + ": " + systemMessage(ERROR_FILE_NOT_FOUND));
    writeFile(path, bytesOf(1000, 5));
    archive = openZipArchive(path);
    ASSERT_FALSE(archive.ok());
    EXPECT_EQ(archive.error().message(), kZipNotValid);
}

}  // namespace
}  // namespace qiv::win
