// Removal of a tree by handle: of every planted layout (folders, files,
// links, hard links to a victim outside) all goes but what Wine cannot
// remove, and nothing outside changes; an entry swapped for a link after
// its folder was listed is not entered; everything goes on volumes that
// answer fewer classes than Wine does, each form of deletion that a system
// refuses asked for once; a listing cut short keeps its folder; an entry
// that cannot be checked is kept; what another program holds keeps only
// itself and the folders above it, its waits counted through the table's
// sleep row rather than slept; the extraction folder's hold is let go of
// before its removal; and the listing by handle itself, seen through the
// hook between a listing and its opens.
#include "win/extraction_folder/tree_removal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/path_text.hpp"
#include "support/case_names.hpp"
#include "support/files.hpp"
#include "support/folder_replays.hpp"
#include "support/link_replays.hpp"
#include "support/planted_trees.hpp"
#include "support/programs.hpp"
#include "support/volume_replays.hpp"
#include "win/base/file_system.hpp"
#include "win/base/handle.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/folder_calls_probe.hpp"
#include "win/extraction_folder/guarded_folder.hpp"
#include "win/extraction_folder/temp_dir.hpp"

namespace qiv::win {
namespace {

using test::listTree;
using test::PlantedTree;
using test::ScratchFolder;
using test::summary;
using test::writeFile;
using Summary = std::vector<std::pair<std::string, bool>>;

// A small tree of what extraction writes: nested folders, a read-only
// file. Nine entries: four files, four folders and the root.
const std::vector<std::string> kExtractedTree{"NetKVM/w10/amd64/netkvm.inf", "NetKVM/w10/amd64/netkvm.sys",
                                              "viostor/viostor.inf", "readme.txt [read-only]"};

// A folder of a few entries, two of them folders, and what its listing
// shows.
const std::vector<std::string> kFewEntries{"a.inf", "x y.txt", "sub/inner.inf", "other/inner.inf"};
const Summary kFewEntriesListed{{"a.inf", false}, {"other", true}, {"sub", true}, {"x y.txt", false}};

// A planted line for a file below a folder chain of more than 260
// characters.
std::string deepFile() {
    std::string path = "long";
    while (path.size() < 320) path += "/long-folder-name";
    return path + "/deep.inf";
}

bool plantsALink(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return test::plantsALink(line); });
}

struct LayoutCase {
    const char* what;
    std::vector<std::string> planted;
    const char* removed;               // below the tree's root ("": the root)
    std::vector<std::string> mayStay;  // a host link, which Wine can remove only through it, and the folders above it
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class RemovalOfALayout : public ::testing::TestWithParam<LayoutCase> {};

// Whatever the tree holds, nothing outside it changes, and all of it goes
// but a link that Wine can remove only through it (then the removal says
// that something was left); on Windows a link goes as an entry.
TEST_P(RemovalOfALayout, TakesAllButWhatWineCannotRemoveAndNothingOutside) {
    const LayoutCase& c = GetParam();
    PlantedTree tree(c.planted);
    if (plantsALink(c.planted) && !tree.linksCanBePlanted()) GTEST_SKIP() << "no host symbolic links outside Wine";
    const TreeRemoval removal = test::removeTree(tree.at(c.removed));
    EXPECT_TRUE(tree.outsideUnchanged()) << c.what;
    const std::vector<std::string> left = tree.left();
    for (const std::string& entry : left) {
        EXPECT_NE(std::find(c.mayStay.begin(), c.mayStay.end(), entry), c.mayStay.end())
            << c.what << ": left behind: " << entry;
    }
    const bool removedStays = pathExists(tree.at(c.removed));
    EXPECT_EQ(removal, removedStays ? TreeRemoval::somethingLeft : TreeRemoval::complete) << c.what;
    if (c.mayStay.empty()) {
        EXPECT_FALSE(removedStays) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemovalOfALayout,
    ::testing::Values(
        LayoutCase{"nested folders and a read-only file", kExtractedTree, "", {}},
        LayoutCase{"entries beyond 260 characters", {"a/b/c.txt", "top.txt", "ro.txt [read-only]", deepFile()}, "", {}},
        LayoutCase{"a link to a folder outside", {"a/b.txt", "a/link -> outside"}, "", {"a/", "a/link"}},
        LayoutCase{
            "a link to a file outside", {"a/b.txt", "a/link.inf -> outside/victim.inf"}, "", {"a/", "a/link.inf"}},
        // Deleting a second name leaves the file its other name.
        LayoutCase{"hard links to files outside",
                   {"pkg/a.inf", "pkg/hard.inf => outside/victim.inf", "deeper.sys => outside/sub/deeper.sys"},
                   "",
                   {}},
        // Wine names them without their last dots and spaces, so the name
        // check takes them for entries elsewhere; Windows names them as
        // they are.
        LayoutCase{"names ending in a dot or a space",
                   {"pkg/a.inf", "pkg/dot./x.inf", "pkg/space /y.inf", "end.inf."},
                   "",
                   {"end.inf.", "pkg/", "pkg/dot./", "pkg/dot./x.inf", "pkg/space /", "pkg/space /y.inf"}},
        LayoutCase{"a root that is a link: the link only", {"link -> outside"}, "link", {"link"}},
        LayoutCase{"a root that is a file", {"file.inf"}, "file.inf", {}},
        // Nothing to remove, and nothing else is touched.
        LayoutCase{"a root that is not there", {"other.inf"}, "missing", {"other.inf"}}));

struct SwapCase {
    const char* what;
    const char* listedFolder;  // below the tree: once this one is listed...
    const char* swapped;       // ...this entry is moved away and a link planted in its place...
    const char* target;        // ...to this (below the scratch folder)
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.what; }

class SwapAfterListing : public ::testing::TestWithParam<SwapCase> {};

// The swap happens where an attacker would make it: after the removal has
// listed the parent, before it opens the entry. The removal meets the link
// as a link and never lists or deletes through it.
TEST_P(SwapAfterListing, IsNotEntered) {
    const SwapCase& c = GetParam();
    PlantedTree tree({"a/sub/x.inf", "a/y.inf", "top.inf"});
    if (!tree.linksCanBePlanted()) GTEST_SKIP() << "no host symbolic links outside Wine";

    const std::wstring listedFolder = test::systemName(tree.at(c.listedFolder));
    const std::string swapped = tree.at(c.swapped);
    const std::wstring swappedName = test::systemName(swapped);
    std::vector<std::wstring> listed;
    bool madeLink = false;
    {
        const ReplacedFolderCalls calls({.afterListing = [&](std::wstring_view folder, const FolderListing&) {
            listed.emplace_back(folder);
            if (folder != listedFolder || madeLink) return;
            ASSERT_TRUE(MoveFileExW(extendedPath(swapped).c_str(), extendedPath(tree.scratch().at("aside")).c_str(), 0))
                << GetLastError();
            madeLink = tree.plant(std::string(c.swapped) + " -> " + c.target);
        }});
        EXPECT_EQ(removeTree(tree.root(), test::systemName(tree.root())), TreeRemoval::somethingLeft);
    }
    ASSERT_TRUE(madeLink) << c.what;

    EXPECT_TRUE(tree.outsideUnchanged()) << c.what;
    for (const std::wstring& folder : listed) {
        EXPECT_NE(folder.rfind(swappedName, 0), 0u) << c.what << ": listed through the link: " << fromWide(folder);
    }
    // Everything else went; Wine can remove a host link only through it,
    // so there the link and the folders above it stay.
    std::string walked;
    for (const std::wstring& folder : listed) walked.append(" ").append(fromWide(folder));
    for (const std::string& entry : tree.left()) {
        EXPECT_EQ(std::string(c.swapped).rfind(entry.substr(0, entry.size() - 1), 0), 0u)
            << c.what << ": left behind: " << entry << " (listed:" << walked << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SwapAfterListing,
                         ::testing::Values(SwapCase{"a subfolder of the root", "", "a", "outside"},
                                           SwapCase{"a folder two levels down", "a", "a/sub", "outside"},
                                           SwapCase{"a file", "", "top.inf", "outside/victim.inf"}));

// A folder where a file was listed is not deleted as a file: the next pass
// lists it and removes it with what it holds.
TEST(RemoveTree, RemovesAFolderMadeWhereAFileWasListed) {
    PlantedTree tree({"top.inf", "a/y.inf"});
    const std::wstring rootName = test::systemName(tree.root());
    bool swapped = false;
    {
        const ReplacedFolderCalls calls({.afterListing = [&](std::wstring_view folder, const FolderListing&) {
            if (folder != rootName || swapped) return;
            swapped = true;
            ASSERT_TRUE(DeleteFileW(extendedPath(tree.at("top.inf")).c_str()));
            writeFile(tree.at("top.inf/inner.inf"), "i");
        }});
        EXPECT_EQ(removeTree(tree.root(), rootName), TreeRemoval::complete);
    }
    EXPECT_TRUE(swapped);
    EXPECT_FALSE(pathExists(tree.root()));
}

struct VolumeCase {
    const char* what;
    std::optional<FolderCallReplacements> (*information)();  // nullopt: Wine's own answers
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
    PlantedTree tree(kExtractedTree);
    const std::wstring record = test::systemName(tree.root());
    test::ReplayedVolume volume(*c.folderClasses, c.refusal);
    FolderCallReplacements replacements = c.information().value_or(FolderCallReplacements{});
    replacements.queryFolder = volume.query();
    {
        const ReplacedFolderCalls replaced(std::move(replacements));
        EXPECT_EQ(removeTree(tree.root(), record), TreeRemoval::complete) << c.what;
    }
    EXPECT_FALSE(pathExists(tree.root())) << c.what;
    EXPECT_TRUE(tree.left().empty()) << c.what;
}

std::optional<FolderCallReplacements> wineAnswers() { return std::nullopt; }
std::optional<FolderCallReplacements> fatAnswers() { return test::fatVolumeQueries(); }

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
    PlantedTree tree(kExtractedTree);
    const ReplacedFolderCalls junction(
        test::namesThroughJunction(test::systemName(tree.scratch().path()), test::kRamTemp));
    const std::wstring record = test::kRamTemp + L"\\tree";  // as its own handle gave it when it was made
    EXPECT_EQ(test::removeTree(tree.root()), TreeRemoval::somethingLeft) << "by the name above it, it is elsewhere";
    EXPECT_TRUE(pathExists(tree.at("readme.txt")));
    EXPECT_EQ(removeTree(tree.root(), record), TreeRemoval::complete);
    EXPECT_FALSE(pathExists(tree.root()));
}

// Links that Windows keeps (a junction, a directory symbolic link, a file
// symbolic link), replayed (link_replays.hpp) where Wine has only host
// links: each goes as itself, its target untouched, and with them the
// whole tree, where under Wine a host link stays.
TEST(RemoveTree, RemovesLinksThatWindowsKeepsAsThemselves) {
    PlantedTree tree({"pkg/a.inf", "pkg/sub/b.inf", "top.inf"});
    test::ReplayedLinks links(tree);
    ASSERT_TRUE(links.plant("pkg/junction", test::WindowsLink::junction, "outside"));
    ASSERT_TRUE(links.plant("pkg/sub/folder-link", test::WindowsLink::directorySymbolicLink, "outside/sub"));
    ASSERT_TRUE(links.plant("file-link.inf", test::WindowsLink::fileSymbolicLink, "outside/victim.inf"));
    {
        const ReplacedFolderCalls replaced(links.calls());
        EXPECT_EQ(removeTree(tree.root(), test::systemName(tree.root())), TreeRemoval::complete);
    }
    EXPECT_EQ(links.followed(), std::vector<std::string>{}) << "followed to a link's target";
    EXPECT_FALSE(pathExists(tree.root()));
    EXPECT_TRUE(tree.outsideUnchanged());
}

struct WindowsSwapCase {
    const char* what;
    const char* listed;   // once this folder (below the root; "": the root) is listed...
    const char* swapped;  // ...this entry is moved aside and a link planted at its name...
    test::WindowsLink link;
    const char* target;  // ...to this, below the scratch folder
    std::vector<std::string> treeLeft;
    std::vector<std::string> asideLeft;
};

void PrintTo(const WindowsSwapCase& c, std::ostream* os) { *os << c.what; }

// The swaps that the removal's opens by handle are for, with links that
// Windows keeps: an entry swapped for a link once its folder is listed is
// met as the link and deleted as itself, and the tree goes. A folder
// swapped for a link once it is being emptied is still emptied through
// its own handle, where it went: what it holds is then named there, not
// where the removal found it, so it is left as an entry elsewhere, and so
// is the link at its old name, which the listing before it did not show.
// No open goes through a link, and nothing outside changes.
class SwapForAWindowsLink : public ::testing::TestWithParam<WindowsSwapCase> {};

TEST_P(SwapForAWindowsLink, GoesThroughNoLink) {
    const WindowsSwapCase& c = GetParam();
    PlantedTree tree({"a/sub/x.inf", "a/y.inf", "top.inf"});
    test::ReplayedLinks links(tree);
    const std::string aside = tree.scratch().at("aside");
    const std::wstring listedName = test::systemName(tree.at(c.listed));
    bool planted = false;
    FolderCallReplacements calls = links.calls();
    calls.afterListing = [&](std::wstring_view folder, const FolderListing&) {
        if (folder != listedName || planted) return;
        ASSERT_TRUE(MoveFileExW(extendedPath(tree.at(c.swapped)).c_str(), extendedPath(aside).c_str(), 0))
            << GetLastError();
        planted = links.plant(c.swapped, c.link, c.target);
    };
    {
        const ReplacedFolderCalls replaced(std::move(calls));
        EXPECT_EQ(removeTree(tree.root(), test::systemName(tree.root())),
                  c.treeLeft.empty() ? TreeRemoval::complete : TreeRemoval::somethingLeft);
    }
    ASSERT_TRUE(planted);
    EXPECT_EQ(links.followed(), std::vector<std::string>{}) << "went through the link";
    EXPECT_TRUE(tree.outsideUnchanged());
    EXPECT_EQ(pathExists(tree.root()), !c.treeLeft.empty());
    if (!c.treeLeft.empty()) {
        EXPECT_EQ(tree.left(), c.treeLeft);
    }
    if (c.link == test::WindowsLink::fileSymbolicLink) {
        EXPECT_EQ(test::readFile(aside), std::string(c.swapped));
    } else {
        EXPECT_EQ(listTree(aside), c.asideLeft);
    }
}

const std::vector<std::string> kMovedFolder{"sub/", "sub/x.inf", "y.inf"};

INSTANTIATE_TEST_SUITE_P(
    Table, SwapForAWindowsLink,
    ::testing::Values(
        WindowsSwapCase{"a folder for a junction", "", "a", test::WindowsLink::junction, "outside", {}, kMovedFolder},
        WindowsSwapCase{"a folder for a directory symbolic link",
                        "",
                        "a",
                        test::WindowsLink::directorySymbolicLink,
                        "outside",
                        {},
                        kMovedFolder},
        WindowsSwapCase{"a file for a file symbolic link",
                        "",
                        "top.inf",
                        test::WindowsLink::fileSymbolicLink,
                        "outside/victim.inf",
                        {},
                        {}},
        WindowsSwapCase{"a folder being emptied for a junction",
                        "a",
                        "a",
                        test::WindowsLink::junction,
                        "outside",
                        {"a/"},
                        kMovedFolder},
        WindowsSwapCase{"a folder being emptied for a directory symbolic link",
                        "a/sub",
                        "a",
                        test::WindowsLink::directorySymbolicLink,
                        "outside",
                        {"a/"},
                        kMovedFolder}),
    test::caseName<WindowsSwapCase>);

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
        case Deletions::wine: break;
        case Deletions::withoutPosix: return ERROR_NOT_SUPPORTED;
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
                systemInformationSetting(entry, FileBasicInfo, &basic, sizeof basic);
            }
            FILE_DISPOSITION_INFO plain{TRUE};
            return systemInformationSetting(entry, FileDispositionInfo, &plain, sizeof plain);
        }
    }
    FILE_DISPOSITION_INFO_EX disposition{flags};
    return systemInformationSetting(entry, kFileDispositionInfoEx, &disposition, sizeof disposition);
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
    PlantedTree tree(kExtractedTree);
    DeletionCalls calls;
    const auto setInformation = [&](HANDLE entry, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size) {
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
        return systemInformationSetting(entry, infoClass, buffer, size);
    };
    const std::wstring record = test::systemName(tree.root());
    {
        const ReplacedFolderCalls replaced({.setInformation = setInformation});
        EXPECT_EQ(removeTree(tree.root(), record), TreeRemoval::complete) << c.what;
    }
    EXPECT_FALSE(pathExists(tree.root())) << c.what;
    EXPECT_EQ(calls, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Disposition,
    ::testing::Values(DispositionCase{"Wine 8", Deletions::wine, {1, 1, 9, 1}},
                      DispositionCase{"a file system without POSIX semantics", Deletions::withoutPosix, {1, 1, 9, 1}},
                      DispositionCase{"Windows 10 1607 to 1803", Deletions::posixWithoutReadOnly, {1, 9, 0, 1}},
                      DispositionCase{"Windows 10 1809 and later", Deletions::posixIgnoringReadOnly, {9, 0, 0, 0}}));

// A folder query that lists the folder named `folderName` one entry a
// batch (160 bytes hold one), counting the batches in `batches` and
// failing the `failing`th (0: none), and every other folder as the system
// does.
decltype(FolderCallReplacements::queryFolder) oneEntryABatch(std::wstring folderName, int& batches, int failing) {
    return [folderName, &batches, failing](HANDLE folder, IO_STATUS_BLOCK* status, void* buffer, ULONG size,
                                           FILE_INFORMATION_CLASS entryClass, bool restart) {
        std::wstring name;
        if (systemNameQuery(folder, name) != ERROR_SUCCESS || name != folderName) {
            return systemFolderQuery(folder, status, buffer, size, entryClass, restart);
        }
        if (++batches == failing) return test::kStatusUnexpectedNetworkError;
        return systemFolderQuery(folder, status, buffer, 160, entryClass, restart);
    };
}

// A listing that fails part way keeps its folder, with what the listing
// did not reach; everything else goes, and the removal says so.
TEST(RemoveTree, KeepsAFolderWhoseListingFailsPartWay) {
    std::vector<std::string> lines = kExtractedTree;
    for (const char* name : {"a.cat", "b.cat", "c.cat", "d.cat"}) lines.push_back(std::string("viostor/") + name);
    PlantedTree tree(lines);
    int viostorBatches = 0;
    {
        // One entry a batch; the fourth batch fails.
        const ReplacedFolderCalls replaced(
            {.queryFolder = oneEntryABatch(test::systemName(tree.at("viostor")), viostorBatches, 4)});
        EXPECT_EQ(removeTree(tree.root(), test::systemName(tree.root())), TreeRemoval::somethingLeft);
    }
    const std::vector<std::string> left = tree.left();
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.front(), "viostor/");
    for (const std::string& entry : left) EXPECT_EQ(entry.rfind("viostor/", 0), 0u) << "left behind: " << entry;
    EXPECT_LT(left.size(), 6u) << "the entries listed before the failure went";
    EXPECT_EQ(test::removeTree(tree.root()), TreeRemoval::complete);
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

// A removal's waits between its passes, through the table's sleep row:
// counted instead of slept, each calling `atWait` (none: nothing happens
// meanwhile).
struct CountedWaits {
    std::vector<DWORD> waits;
    TreeRemoval removal = TreeRemoval::somethingLeft;
};

CountedWaits removeCountingWaits(const std::string& tree, const std::function<void()>& atWait = {}) {
    CountedWaits counted;
    const ReplacedFolderCalls replaced({.sleep = [&](DWORD milliseconds) {
        counted.waits.push_back(milliseconds);
        if (atWait) atWait();
    }});
    counted.removal = test::removeTree(tree);
    return counted;
}

DWORD totalOf(const std::vector<DWORD>& waits) {
    DWORD total = 0;
    for (const DWORD wait : waits) total += wait;
    return total;
}

// The holder lets go during the first wait: the pass after it takes the
// rest, and there is no third.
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

    const CountedWaits counted = removeCountingWaits(tree, [&] { held.release(); });
    EXPECT_EQ(counted.removal, TreeRemoval::complete);
    EXPECT_EQ(counted.waits.size(), 1u);
    EXPECT_FALSE(pathExists(tree));
    EXPECT_TRUE(listTree(scratch.path()).empty());
}

struct HeldThroughoutCase {
    const char* what;
    std::vector<std::string> planted;  // below the tree, '/'
    const char* held;                  // held by another program throughout
    std::vector<std::string> left;     // what the removal leaves
};

void PrintTo(const HeldThroughoutCase& c, std::ostream* os) { *os << c.what; }

class HeldThroughout : public ::testing::TestWithParam<HeldThroughoutCase> {};

// What another program holds throughout keeps itself and the folders
// above it (a held folder is emptied) after the removal has tried again
// for about two seconds; everything else goes. Once it is let go of, one
// pass with no wait takes the rest.
TEST_P(HeldThroughout, KeepsOnlyWhatIsHeldAfterAboutTwoSeconds) {
    const HeldThroughoutCase& c = GetParam();
    ScratchFolder scratch;
    ScratchFolder work;
    const std::string tree = scratch.at("tree");
    for (const std::string& file : c.planted) writeFile(joinPath({tree, file}), "x");
    HeldFile held(joinPath({tree, c.held}), work);

    const CountedWaits holding = removeCountingWaits(tree);
    EXPECT_EQ(holding.removal, TreeRemoval::somethingLeft) << c.what;  // best effort
    EXPECT_EQ(listTree(tree), c.left) << c.what;
    EXPECT_GT(holding.waits.size(), 1u) << c.what;
    EXPECT_EQ(totalOf(holding.waits), 2000u) << c.what;

    held.release();
    const CountedWaits released = removeCountingWaits(tree);
    EXPECT_EQ(released.removal, TreeRemoval::complete) << c.what;
    EXPECT_EQ(released.waits, std::vector<DWORD>{}) << c.what;
    EXPECT_FALSE(pathExists(tree)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeldThroughout,
    ::testing::Values(
        HeldThroughoutCase{
            "a file", {"pkg/held.sys", "pkg/other.inf", "more/x.cat"}, "pkg/held.sys", {"pkg/", "pkg/held.sys"}},
        HeldThroughoutCase{"a folder",
                           {"pkg/held/a.sys", "pkg/held/deeper/b.inf", "pkg/other.inf", "more/x.cat"},
                           "pkg/held",
                           {"pkg/", "pkg/held/"}}));

struct UncheckableCase {
    const char* what;
    const char* refused;            // the entry whose name query fails ("": the root)
    std::vector<std::string> left;  // what the removal leaves
};

void PrintTo(const UncheckableCase& c, std::ostream* os) { *os << c.what; }

class UncheckableEntry : public ::testing::TestWithParam<UncheckableCase> {};

// An entry that opens but cannot be asked its name cannot be told to be
// where it was opened: it is kept, with the folders above it, and the
// removal says so. The refusal is no reason to wait for another pass, and
// a folder that keeps an entry is not asked to go.
TEST_P(UncheckableEntry, IsKeptWithTheFoldersAboveIt) {
    const UncheckableCase& c = GetParam();
    PlantedTree tree(kExtractedTree);
    const std::wstring refused = test::systemName(tree.at(c.refused));
    ASSERT_FALSE(refused.empty());
    int refusals = 0;
    std::vector<DWORD> waits;
    TreeRemoval removal = TreeRemoval::complete;
    {
        const ReplacedFolderCalls replaced({.queryName =
                                                [&](HANDLE handle, std::wstring& name) {
                                                    const DWORD code = systemNameQuery(handle, name);
                                                    if (code != ERROR_SUCCESS || name != refused) return code;
                                                    ++refusals;
                                                    return static_cast<DWORD>(ERROR_INVALID_FUNCTION);
                                                },
                                            .sleep = [&](DWORD milliseconds) { waits.push_back(milliseconds); }});
        removal = removeTree(tree.root(), test::systemName(tree.root()));
    }
    EXPECT_EQ(refusals, 1) << c.what;
    EXPECT_EQ(removal, TreeRemoval::somethingLeft) << c.what;
    EXPECT_EQ(waits, std::vector<DWORD>{}) << c.what;
    EXPECT_TRUE(pathExists(tree.root())) << c.what;
    EXPECT_EQ(tree.left(), c.left) << c.what;
    EXPECT_TRUE(tree.outsideUnchanged()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UncheckableEntry,
    ::testing::Values(UncheckableCase{"the root: nothing is opened below it",
                                      "",
                                      {"NetKVM/", "NetKVM/w10/", "NetKVM/w10/amd64/", "NetKVM/w10/amd64/netkvm.inf",
                                       "NetKVM/w10/amd64/netkvm.sys", "readme.txt", "viostor/", "viostor/viostor.inf"}},
                      UncheckableCase{"a file three folders down",
                                      "NetKVM/w10/amd64/netkvm.sys",
                                      {"NetKVM/", "NetKVM/w10/", "NetKVM/w10/amd64/", "NetKVM/w10/amd64/netkvm.sys"}}));

// Held, the folder could only be emptied: the owner lets go of the hold
// first, and finds the folder by the path and record it keeps.
TEST(RemoveExtractionFolder, LetsGoOfTheHoldAndRemovesTheFolderByItsRecord) {
    ScratchFolder scratch;
    Result<std::unique_ptr<GuardedFolder>> made =
        makeExtractionFolder(scratch.path(), "qiv-virtio-", FolderSecurity::SystemDefault);
    ASSERT_TRUE(made.ok()) << made.error().message();
    const std::string folder = (*made)->path();
    writeFile(folder + "\\NetKVM\\netkvm.inf", "[Version]");
    (*made)->remove();
    EXPECT_FALSE(pathExists(folder));
    EXPECT_TRUE(listTree(scratch.path()).empty());
}

// The listing by handle, as the removal of a tree made it: each folder's
// first listing, by its path, through the hook between a listing and the
// opens that follow it.
struct Listings {
    TreeRemoval removal = TreeRemoval::somethingLeft;
    std::map<std::string, FolderListing> byFolder;
};

Listings removeAndKeepListings(const std::string& root, FolderCallReplacements replacements) {
    Listings listings;
    const std::wstring record = test::systemName(root);
    // The hook names a folder as the system does: the tree's folders by
    // those names, taken while they are there.
    std::map<std::wstring, std::string> pathsByName{{record, root}};
    for (const std::string& entry : listTree(root)) {
        if (entry.back() != '/') continue;
        const std::string path = joinPath({root, entry.substr(0, entry.size() - 1)});
        pathsByName.emplace(test::systemName(path), path);
    }
    replacements.afterListing = [&](std::wstring_view folder, const FolderListing& listing) {
        const auto known = pathsByName.find(std::wstring(folder));
        ASSERT_NE(known, pathsByName.end()) << "listed a folder outside the tree: " << fromWide(folder);
        listings.byFolder.emplace(known->second, listing);
    };
    const ReplacedFolderCalls replaced(std::move(replacements));
    listings.removal = removeTree(root, record);
    return listings;
}

TEST(ListingByHandle, ListsWhatThePathListingShows) {
    PlantedTree tree(kFewEntries);
    const Summary byPath = summary(listFolder(extendedPath(tree.root())));
    const Listings listings = removeAndKeepListings(tree.root(), {});
    ASSERT_EQ(listings.byFolder.count(tree.root()), 1u);
    const FolderListing& root = listings.byFolder.at(tree.root());
    EXPECT_TRUE(root.complete());
    EXPECT_EQ(summary(root), kFewEntriesListed);
    EXPECT_EQ(summary(root), byPath);
    EXPECT_EQ(listings.removal, TreeRemoval::complete);
}

struct ListingVolumeCase {
    const char* what;
    const std::vector<FILE_INFORMATION_CLASS>* answered;
    NTSTATUS refusal;
    bool refusesIdBoth;
};

void PrintTo(const ListingVolumeCase& c, std::ostream* os) { *os << c.what; }

class ListingOnVolume : public ::testing::TestWithParam<ListingVolumeCase> {};

// The same entries on every volume; a refused class is asked for once,
// then the removal goes straight to the one every file system answers for
// every folder that follows.
TEST_P(ListingOnVolume, ListsEveryEntryAndAsksForARefusedClassOnce) {
    const ListingVolumeCase& c = GetParam();
    PlantedTree tree(kFewEntries);
    test::ReplayedVolume volume(*c.answered, c.refusal);
    const Listings listings = removeAndKeepListings(tree.root(), {.queryFolder = volume.query()});
    EXPECT_EQ(listings.removal, TreeRemoval::complete) << c.what;
    ASSERT_EQ(listings.byFolder.size(), 3u) << c.what;
    const FolderListing& root = listings.byFolder.at(tree.root());
    EXPECT_TRUE(root.complete()) << c.what << ": " << root.error();
    EXPECT_EQ(summary(root), kFewEntriesListed) << c.what;
    EXPECT_EQ(summary(listings.byFolder.at(tree.at("sub"))), (Summary{{"inner.inf", false}})) << c.what;
    const auto idBothQueries = std::count(volume.asked().begin(), volume.asked().end(), FileIdBothDirectoryInformation);
    // Two queries a folder where the class is answered: the entries, then
    // "no more files"; three folders.
    EXPECT_EQ(idBothQueries, c.refusesIdBoth ? 1 : 6) << c.what;
}

const ListingVolumeCase kListingVolumes[] = {
    {"FAT and exFAT", &test::kFatFolderClasses, test::kStatusInvalidParameter, false},
    {"a redirector: invalid info class", &test::kRedirectorFolderClasses, test::kStatusInvalidInfoClass, true},
    {"a redirector: invalid parameter", &test::kRedirectorFolderClasses, test::kStatusInvalidParameter, true},
    {"a redirector: invalid level", &test::kRedirectorFolderClasses, test::kStatusInvalidLevel, true},
    {"a redirector: not supported", &test::kRedirectorFolderClasses, test::kStatusNotSupported, true},
    {"a redirector: invalid device request", &test::kRedirectorFolderClasses, test::kStatusInvalidDeviceRequest, true},
};

INSTANTIATE_TEST_SUITE_P(Table, ListingOnVolume, ::testing::ValuesIn(kListingVolumes));

// The real query through a small buffer takes a few batches; an error in
// the third keeps what the first two gave, cuts the listing short and
// keeps the folder.
TEST(ListingByHandle, AnErrorPartWayCutsTheListingShort) {
    PlantedTree whole(kFewEntries);
    int batches = 0;
    Listings listings = removeAndKeepListings(
        whole.root(), {.queryFolder = oneEntryABatch(test::systemName(whole.root()), batches, 0)});
    const FolderListing& all = listings.byFolder.at(whole.root());
    EXPECT_TRUE(all.complete());
    EXPECT_EQ(summary(all), kFewEntriesListed);
    ASSERT_GT(batches, 3);
    EXPECT_EQ(listings.removal, TreeRemoval::complete);

    PlantedTree cut(kFewEntries);
    batches = 0;
    listings =
        removeAndKeepListings(cut.root(), {.queryFolder = oneEntryABatch(test::systemName(cut.root()), batches, 3)});
    const FolderListing& part = listings.byFolder.at(cut.root());
    EXPECT_FALSE(part.complete());
    EXPECT_EQ(part.error(), static_cast<std::uint32_t>(ERROR_UNEXP_NET_ERR));
    // ".", ".." and the entries of the two batches before the error.
    EXPECT_LT(part.entries().size(), kFewEntriesListed.size());
    EXPECT_EQ(listings.removal, TreeRemoval::somethingLeft);
    EXPECT_TRUE(pathExists(cut.root()));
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
    Summary listed;
    bool complete;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.what; }

class HandWrittenEntries : public ::testing::TestWithParam<MalformedCase> {};

// The root's entries come as FileDirectoryInformation (IdBoth is refused)
// from a buffer written by hand. The entries it names are not there, which
// is as good as removed: the root goes unless its listing was cut short.
TEST_P(HandWrittenEntries, AreReadOnlyWithinWhatTheSystemWrote) {
    const MalformedCase& c = GetParam();
    PlantedTree tree;
    const std::vector<unsigned char> data = handWritten(c.entries, std::max<std::size_t>(c.bytes, 256));
    bool answered = false;
    const Listings listings =
        removeAndKeepListings(tree.root(), {.queryFolder = [&](HANDLE, IO_STATUS_BLOCK* status, void* buffer,
                                                               ULONG size, FILE_INFORMATION_CLASS entryClass, bool) {
                                  if (entryClass != FileDirectoryInformation) return test::kStatusInvalidInfoClass;
                                  if (answered) return test::kStatusNoMoreFiles;
                                  answered = true;
                                  std::memcpy(buffer, data.data(), std::min<std::size_t>(size, data.size()));
                                  status->Information = c.bytes;
                                  return static_cast<NTSTATUS>(0);
                              }});
    const FolderListing& listing = listings.byFolder.at(tree.root());
    EXPECT_EQ(listing.complete(), c.complete) << c.what;
    EXPECT_EQ(listing.error(), c.complete ? 0u : static_cast<std::uint32_t>(ERROR_INVALID_DATA)) << c.what;
    EXPECT_EQ(summary(listing), c.listed) << c.what;
    EXPECT_EQ(listings.removal, c.complete ? TreeRemoval::complete : TreeRemoval::somethingLeft) << c.what;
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
