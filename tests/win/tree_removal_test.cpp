// Removal of a tree by handle: everything goes on volumes that answer
// fewer classes than Wine does, a listing cut short keeps its folder, a
// folder swapped for a link after it was listed is not entered, and what
// another program holds keeps only itself and the folders above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/path_text.hpp"
#include "support/files.hpp"
#include "support/folder_replays.hpp"
#include "support/programs.hpp"
#include "support/volume_replays.hpp"
#include "win/file_system.hpp"
#include "win/handle.hpp"
#include "win/information_query.hpp"
#include "win/tree_removal.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

using test::listTree;
using test::readFile;
using test::ScratchFolder;
using test::writeFile;

struct SwapCase {
    const char* what;
    const char* listedFolder;  // below the tree: once this one is listed...
    const char* swapped;       // (with '/') ...this folder is replaced by a link outside
    const char* target;        // the link's target, relative to its folder
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.what; }

class SwapAfterListing : public ::testing::TestWithParam<SwapCase> {};

// The swap happens where an attacker would make it: after the removal has
// listed the parent, before it opens the entry. The removal meets the link
// as a link and never lists or deletes through it.
TEST_P(SwapAfterListing, IsNotEntered) {
    const SwapCase& c = GetParam();
    ScratchFolder scratch;
    writeFile(scratch.at("outside/precious.inf"), "keep me");
    writeFile(scratch.at("outside/sub/deeper.sys"), "keep me too");
    const std::string tree = scratch.at("tree");
    writeFile(tree + "\\a\\sub\\x.inf", "x");
    writeFile(tree + "\\a\\y.inf", "y");
    writeFile(tree + "\\top.inf", "t");
    const std::string outsideHost = test::hostPath(scratch.at("outside"));
    if (outsideHost.empty()) GTEST_SKIP() << "no host symbolic links outside Wine";

    const std::string listedFolder = joinPath({tree, c.listedFolder});
    const std::string swapped = joinPath({tree, c.swapped});
    std::vector<std::string> listed;
    bool madeLink = false;
    TreeRemovalCalls calls;
    calls.afterListing = [&](std::string_view folder) {
        listed.emplace_back(folder);
        if (folder != listedFolder || madeLink) return;
        test::removeTree(swapped);
        madeLink = test::makeHostSymlink(swapped, c.target);
    };
    EXPECT_EQ(removeTreeWith(tree, test::systemName(tree), calls), TreeRemoval::somethingLeft);
    ASSERT_TRUE(madeLink) << c.what;

    EXPECT_EQ(readFile(scratch.at("outside/precious.inf")), "keep me") << c.what;
    EXPECT_EQ(readFile(scratch.at("outside/sub/deeper.sys")), "keep me too") << c.what;
    for (const std::string& folder : listed) {
        EXPECT_NE(folder.rfind(swapped, 0), 0u) << c.what << ": listed through the link: " << folder;
    }
    // Everything else went; Wine can remove a host link only through it,
    // so there the link and the folders above it stay.
    const std::vector<std::string> left = listTree(tree);
    std::string walked;
    for (const std::string& folder : listed) walked += " " + folder;
    for (const std::string& entry : left) {
        EXPECT_EQ(std::string(c.swapped).rfind(entry.substr(0, entry.size() - 1), 0), 0u)
            << c.what << ": left behind: " << entry << " (listed:" << walked << ")";
    }
    test::removeHostEntry(swapped);
}

INSTANTIATE_TEST_SUITE_P(Table, SwapAfterListing,
                         ::testing::Values(SwapCase{"a subfolder of the root", "", "a", "../outside"},
                                           SwapCase{"a folder two levels down", "a", "a/sub", "../../outside"},
                                           SwapCase{"a file", "", "top.inf", "../outside/precious.inf"}));

// A folder where a file was listed is not deleted as a file: the next pass
// lists it and removes it with what it holds.
TEST(RemoveTree, RemovesAFolderMadeWhereAFileWasListed) {
    ScratchFolder scratch;
    const std::string tree = scratch.at("tree");
    writeFile(tree + "\\top.inf", "t");
    writeFile(tree + "\\a\\y.inf", "y");
    bool swapped = false;
    TreeRemovalCalls calls;
    calls.afterListing = [&](std::string_view folder) {
        if (folder != tree || swapped) return;
        swapped = true;
        ASSERT_TRUE(DeleteFileW(extendedPath(tree + "\\top.inf").c_str()));
        writeFile(tree + "\\top.inf\\inner.inf", "i");
    };
    EXPECT_EQ(removeTreeWith(tree, test::systemName(tree), calls), TreeRemoval::complete);
    EXPECT_TRUE(swapped);
    EXPECT_FALSE(pathExists(tree));
}

// A small tree of what extraction writes: nested folders, a read-only file.
void writeTree(const std::string& tree) {
    writeFile(tree + "\\NetKVM\\w10\\amd64\\netkvm.inf", "n");
    writeFile(tree + "\\NetKVM\\w10\\amd64\\netkvm.sys", "s");
    writeFile(tree + "\\viostor\\viostor.inf", "v");
    writeFile(tree + "\\readme.txt", "r");
    ASSERT_TRUE(SetFileAttributesW(extendedPath(tree + "\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY));
}

struct VolumeCase {
    const char* what;
    std::optional<win::InformationQuery> (*information)();  // nullopt: Wine's own answers
    const std::vector<FILE_INFORMATION_CLASS>* folderClasses;
    NTSTATUS refusal;
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.what; }

class RemovalOnVolume : public ::testing::TestWithParam<VolumeCase> {};

// The whole tree goes where the file system answers fewer classes than
// Wine: FAT's (no FileAttributeTagInfo), a redirector's (no IdBoth
// listing).
TEST_P(RemovalOnVolume, RemovesEverything) {
    const VolumeCase& c = GetParam();
    ScratchFolder scratch;
    const std::string tree = scratch.at("tree");
    writeTree(tree);
    const std::wstring record = test::systemName(tree);
    test::ReplayedVolume volume(*c.folderClasses, c.refusal);
    std::optional<ReplacedInformationQuery> replaced;
    if (const std::optional<InformationQuery> information = c.information()) replaced.emplace(*information);
    TreeRemovalCalls calls;
    calls.queryFolder = volume.query();
    EXPECT_EQ(removeTreeWith(tree, record, calls), TreeRemoval::complete) << c.what;
    EXPECT_FALSE(pathExists(tree)) << c.what;
    EXPECT_TRUE(listTree(scratch.path()).empty()) << c.what;
}

std::optional<InformationQuery> wineAnswers() { return std::nullopt; }
std::optional<InformationQuery> fatAnswers() { return test::fatVolumeQueries(); }

const std::vector<FILE_INFORMATION_CLASS> kEveryFolderClass{
    FileDirectoryInformation, FileFullDirectoryInformation,   FileBothDirectoryInformation,
    FileNamesInformation,     FileIdBothDirectoryInformation, FileIdFullDirectoryInformation};

const VolumeCase kVolumes[] = {
    {"Wine as it is", wineAnswers, &kEveryFolderClass, test::kStatusInvalidInfoClass},
    {"FAT and exFAT", fatAnswers, &test::kFatFolderClasses, test::kStatusInvalidParameter},
    {"an SMB1 redirector", wineAnswers, &test::kRedirectorFolderClasses, test::kStatusInvalidInfoClass},
    {"an RDP client drive", wineAnswers, &test::kRedirectorFolderClasses, test::kStatusNotSupported},
};

INSTANTIATE_TEST_SUITE_P(Table, RemovalOnVolume, ::testing::ValuesIn(kVolumes));

// Through a junction (a TEMP linked to a RAM disk), everything opened
// below the link is named by the target: the folder is found by the name
// recorded when it was made, not by the name of the folder above it.
TEST(RemoveTree, FindsAFolderMadeThroughAJunctionByItsRecord) {
    ScratchFolder scratch;
    const std::string tree = scratch.at("tree");
    writeTree(tree);
    const ReplacedInformationQuery junction(
        test::namesThroughJunction(test::systemName(scratch.path()), test::kRamTemp));
    const std::wstring record = test::kRamTemp + L"\\tree";  // as its own handle gave it when it was made
    EXPECT_EQ(test::removeTree(tree), TreeRemoval::somethingLeft) << "by the name above it, it is elsewhere";
    EXPECT_TRUE(pathExists(tree + "\\readme.txt"));
    EXPECT_EQ(removeTree(tree, record), TreeRemoval::complete);
    EXPECT_FALSE(pathExists(tree));
}

// What a system answers to the deletions by handle, replayed where Wine
// cannot show it.
enum class Deletions {
    wine,                  // Wine 8 as it is: POSIX semantics refused as an invalid parameter
    withoutPosix,          // a file system without POSIX semantics: refused as not supported
    posixWithoutReadOnly,  // Windows 10 1607 to 1803: POSIX delete, but no read-only flag
    posixIgnoringReadOnly  // Windows 10 1809 and later
};

// How many calls of each form a removal made.
struct DeletionCalls {
    int posixIgnoringReadOnly = 0;
    int posix = 0;
    int plain = 0;
    int readOnlyCleared = 0;
    bool operator==(const DeletionCalls&) const = default;
};

void PrintTo(const DeletionCalls& calls, std::ostream* os) {
    *os << "{POSIX ignoring read-only " << calls.posixIgnoringReadOnly << ", POSIX " << calls.posix << ", plain "
        << calls.plain << ", read-only cleared " << calls.readOnlyCleared << "}";
}

struct DispositionCase {
    const char* what;
    Deletions system;
    DeletionCalls expected;
};

void PrintTo(const DispositionCase& c, std::ostream* os) { *os << c.what; }

// The replayed answer to one FileDispositionInfoEx call. Where POSIX
// delete is taken, the plain calls do it, which leave the same tree
// behind: the entry goes when its handle closes.
DWORD answerPosixDelete(Deletions system, HANDLE entry, DWORD flags) {
    switch (system) {
        case Deletions::wine:
            break;
        case Deletions::withoutPosix:
            return ERROR_NOT_SUPPORTED;
        case Deletions::posixWithoutReadOnly:
            if (flags & FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE) return ERROR_INVALID_PARAMETER;
            [[fallthrough]];
        case Deletions::posixIgnoringReadOnly: {
            FILE_BASIC_INFO basic{};
            if (!GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) return GetLastError();
            if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) {
                // STATUS_CANNOT_DELETE, unless the flag says otherwise.
                if ((flags & FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE) == 0) return ERROR_ACCESS_DENIED;
                basic = FILE_BASIC_INFO{};
                basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
                setFileInformationBySystem(entry, FileBasicInfo, &basic, sizeof basic);
            }
            FILE_DISPOSITION_INFO plain{TRUE};
            return setFileInformationBySystem(entry, FileDispositionInfo, &plain, sizeof plain);
        }
    }
    FILE_DISPOSITION_INFO_EX disposition{flags};
    return setFileInformationBySystem(entry, kFileDispositionInfoEx, &disposition, sizeof disposition);
}

class Disposition : public ::testing::TestWithParam<DispositionCase> {};

// The most capable form of deletion is asked for first, and each refused
// one once per removal: POSIX delete ignoring the read-only attribute,
// then POSIX delete with the attribute cleared first (the flag came only
// with 1809; before, the whole call is refused for it), then the plain
// disposition, the attribute cleared first. Whatever the system, the tree
// goes, its read-only file with it.
TEST_P(Disposition, EachFormRefusedIsAskedForOnce) {
    const DispositionCase& c = GetParam();
    ScratchFolder scratch;
    const std::string tree = scratch.at("tree");
    writeTree(tree);
    DeletionCalls calls;
    TreeRemovalCalls removal;
    removal.setInformation = [&](HANDLE entry, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size) {
        if (infoClass == kFileDispositionInfoEx) {
            const DWORD flags = static_cast<FILE_DISPOSITION_INFO_EX*>(buffer)->Flags;
            EXPECT_EQ(flags & ~FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE,
                      static_cast<DWORD>(FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS));
            ++(flags & FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE ? calls.posixIgnoringReadOnly : calls.posix);
            return answerPosixDelete(c.system, entry, flags);
        }
        if (infoClass == FileDispositionInfo) ++calls.plain;
        if (infoClass == FileBasicInfo) {
            EXPECT_EQ(static_cast<FILE_BASIC_INFO*>(buffer)->FileAttributes & FILE_ATTRIBUTE_READONLY, 0u);
            ++calls.readOnlyCleared;
        }
        return setFileInformationBySystem(entry, infoClass, buffer, size);
    };
    EXPECT_EQ(removeTreeWith(tree, test::systemName(tree), removal), TreeRemoval::complete) << c.what;
    EXPECT_FALSE(pathExists(tree)) << c.what;
    EXPECT_EQ(calls, c.expected) << c.what;
}

// Nine entries: four files (one of them read-only), four folders and the
// root.
INSTANTIATE_TEST_SUITE_P(
    Table, Disposition,
    ::testing::Values(DispositionCase{"Wine 8", Deletions::wine, {1, 1, 9, 1}},
                      DispositionCase{"a file system without POSIX semantics", Deletions::withoutPosix, {1, 1, 9, 1}},
                      DispositionCase{"Windows 10 1607 to 1803", Deletions::posixWithoutReadOnly, {1, 9, 0, 1}},
                      DispositionCase{"Windows 10 1809 and later", Deletions::posixIgnoringReadOnly, {9, 0, 0, 0}}));

// A listing that fails part way keeps its folder, with what the listing
// did not reach; everything else goes, and the removal says so.
TEST(RemoveTree, KeepsAFolderWhoseListingFailsPartWay) {
    ScratchFolder scratch;
    const std::string tree = scratch.at("tree");
    writeTree(tree);
    for (const char* name : {"a.cat", "b.cat", "c.cat", "d.cat"}) writeFile(tree + "\\viostor\\" + name, "x");
    const std::wstring viostor = test::systemName(tree + "\\viostor");
    int viostorBatches = 0;
    TreeRemovalCalls calls;
    calls.queryFolder = [&](HANDLE folder, IO_STATUS_BLOCK* status, void* buffer, ULONG size,
                            FILE_INFORMATION_CLASS entryClass, FolderScan scan) {
        std::wstring name;
        if (systemNameQuery(folder, name) != ERROR_SUCCESS || name != viostor) {
            return queryFolderBySystem(folder, status, buffer, size, entryClass, scan);
        }
        // One entry a batch; the fourth batch fails.
        if (++viostorBatches == 4) return test::kStatusUnexpectedNetworkError;
        return queryFolderBySystem(folder, status, buffer, 160, entryClass, scan);
    };
    EXPECT_EQ(removeTreeWith(tree, test::systemName(tree), calls), TreeRemoval::somethingLeft);
    const std::vector<std::string> left = listTree(tree);
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.front(), "viostor/");
    for (const std::string& entry : left) EXPECT_EQ(entry.rfind("viostor/", 0), 0u) << "left behind: " << entry;
    EXPECT_LT(left.size(), 6u) << "the entries listed before the failure went";
    EXPECT_EQ(test::removeTree(tree), TreeRemoval::complete);
}

// A test tool that holds a file or a folder open without delete sharing
// until told to let go, as a virus scanner may for a moment.
class HeldFile {
public:
    HeldFile(const std::string& file, const ScratchFolder& work)
        : ready_(work.at("ready")), release_(work.at("release")), holder_("file_holder", {file, ready_, release_}) {
        for (int i = 0; i < 6000 && holder_.started() && !test::exists(ready_); ++i) Sleep(10);
        EXPECT_TRUE(test::exists(ready_)) << "the holder did not take the file";
    }
    ~HeldFile() { release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Lets go of the file and waits until the holder has ended.
    void release() {
        if (released_) return;
        released_ = true;
        writeFile(release_, "go");
        const test::ProgramRun run = holder_.wait();
        EXPECT_EQ(run.exitCode, 0u) << run.err;
    }

private:
    std::string ready_;
    std::string release_;
    test::BackgroundTool holder_;
    bool released_ = false;
};

TEST(RemoveTree, TriesAgainWhileAnotherProgramHoldsAFileForAMoment) {
    ScratchFolder scratch;
    ScratchFolder work;
    const std::string tree = scratch.at("tree");
    writeFile(tree + "\\pkg\\held.sys", "scanned");
    writeFile(tree + "\\pkg\\other.inf", "o");
    writeFile(tree + "\\top.inf", "t");
    HeldFile held(tree + "\\pkg\\held.sys", work);
    // A plain delete fails now; the removal meets that and waits.
    EXPECT_FALSE(DeleteFileW(extendedPath(tree + "\\pkg\\held.sys").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    std::thread letGo([&] {
        Sleep(300);
        held.release();
    });
    test::removeTree(tree);
    letGo.join();
    EXPECT_FALSE(pathExists(tree));
    EXPECT_TRUE(listTree(scratch.path()).empty());
}

TEST(RemoveTree, GivesUpOnAFileHeldThroughoutAndRemovesTheRest) {
    ScratchFolder scratch;
    ScratchFolder work;
    const std::string tree = scratch.at("tree");
    writeFile(tree + "\\pkg\\held.sys", "scanned");
    writeFile(tree + "\\pkg\\other.inf", "o");
    writeFile(tree + "\\more\\x.cat", "x");
    HeldFile held(tree + "\\pkg\\held.sys", work);
    EXPECT_EQ(test::removeTree(tree), TreeRemoval::somethingLeft);  // best effort
    EXPECT_EQ(listTree(tree), (std::vector<std::string>{"pkg/", "pkg/held.sys"}));
    held.release();
    EXPECT_EQ(test::removeTree(tree), TreeRemoval::complete);
    EXPECT_FALSE(pathExists(tree));
}

// A folder held throughout keeps only itself: its files and folders go,
// as does everything beside it.
TEST(RemoveTree, EmptiesAFolderHeldThroughout) {
    ScratchFolder scratch;
    ScratchFolder work;
    const std::string tree = scratch.at("tree");
    writeFile(tree + "\\pkg\\held\\a.sys", "a");
    writeFile(tree + "\\pkg\\held\\deeper\\b.inf", "b");
    writeFile(tree + "\\pkg\\other.inf", "o");
    writeFile(tree + "\\more\\x.cat", "x");
    HeldFile held(tree + "\\pkg\\held", work);
    EXPECT_EQ(test::removeTree(tree), TreeRemoval::somethingLeft);
    EXPECT_EQ(listTree(tree), (std::vector<std::string>{"pkg/", "pkg/held/"}));
    held.release();
    EXPECT_EQ(test::removeTree(tree), TreeRemoval::complete);
}

}  // namespace
}  // namespace qiv::win
