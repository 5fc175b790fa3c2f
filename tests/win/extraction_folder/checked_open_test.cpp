// The checked open: what each use opens, and what the check says of it,
// on Wine's volume and on the volumes and names that Windows has and Wine
// does not (replayed through the information query).
#include "win/extraction_folder/checked_open.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/path_text.hpp"
#include "support/case_names.hpp"
#include "support/files.hpp"
#include "support/link_replays.hpp"
#include "support/planted_trees.hpp"
#include "support/volume_replays.hpp"
#include "win/base/file_system.hpp"
#include "win/base/folder_listing.hpp"
#include "win/base/wide.hpp"

namespace qiv::win {
namespace {

// The folder at `path`, made and held by createAndHold.
CheckedFolder madeAndHeld(const std::string& path) {
    // The calls here are EXPECT, not ASSERT, because googletest's ASSERT macros need a function
    // that returns void. A failure is therefore recorded with the path and the test still goes on
    // with whatever came back.
    CheckedEntry made = createAndHold(path, nullptr);
    EXPECT_EQ(made.error, static_cast<DWORD>(ERROR_SUCCESS)) << path;
    EXPECT_EQ(made.kind, EntryKind::Folder) << path;
    return asCheckedFolder(std::move(made), path);
}

// The folder is kept in an optional so that reset() can let go of it halfway: the first half
// checks what holding it prevents, the second half what its recorded name is still good for
// afterwards.
TEST(CreateAndHold, MakesAHeldFolderRecordedByItsOwnName) {
    test::ScratchFolder scratch;
    const std::string path = scratch.at("root");
    std::optional<CheckedFolder> root = madeAndHeld(path);
    EXPECT_EQ(root->name, test::systemName(path));
    // While the handle is held the folder cannot be renamed, so nothing else can be put at its
    // path. GetLastError is read straight after the move, before another system call can replace
    // the value.
    EXPECT_FALSE(MoveFileExW(extendedPath(path).c_str(), extendedPath(scratch.at("moved")).c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    // Making a folder where one exists is an error and gives no handle, even when the existing one
    // is the caller's own.
    const CheckedEntry again = createAndHold(path, nullptr);
    EXPECT_EQ(again.error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(again.handle);

    // Copied out before reset(), which destroys the CheckedFolder that owns the name.
    const std::wstring recorded = root->name;
    root.reset();
    const CheckedEntry found = openAndCheck(path, recorded, OpenUse::FolderRemoval);
    EXPECT_EQ(found.error, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(found.kind, EntryKind::Folder);
    EXPECT_EQ(found.name, recorded);
    // The same path with a record one character longer still leads to an existing folder, yet the
    // answer is Elsewhere: the record decides, not whether the path opens.
    EXPECT_EQ(openAndCheck(path, recorded + L"2", OpenUse::FolderRemoval).kind, EntryKind::Elsewhere);
    EXPECT_EQ(openAndCheck(scratch.at("missing"), recorded, OpenUse::FolderRemoval).error,
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Let go of, the folder can be swapped for a link to another; found
    // again by its record, the link is not taken for it.
    if (!test::hostPath(path).empty()) {
        ASSERT_TRUE(MoveFileExW(extendedPath(path).c_str(), extendedPath(scratch.at("moved")).c_str(), 0));
        // The link leads to "moved", which is the very folder made above. The contents are thus
        // identical, and the difference in name alone has to give Elsewhere.
        ASSERT_TRUE(test::makeHostSymlink(path, "moved"));
        EXPECT_EQ(openAndCheck(path, recorded, OpenUse::FolderRemoval).kind, EntryKind::Elsewhere);
        test::removeHostEntry(path);
    }
}

// One row of the table below. Where error is not ERROR_SUCCESS the test returns before it reads
// kind and created, so the values in those rows are fillers.
struct ChildCase {
    const char* what;
    const wchar_t* name;
    OpenUse use;
    DWORD error;  // ERROR_SUCCESS: opened, and then...
    EntryKind kind;
    bool created;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChildCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const ChildCase& c, std::ostream* os) { *os << c.what; }

// Real entries below a held root under Wine: a folder, a file, host links
// to a folder and a file outside, and a hard link to a file outside.
class OpenChild : public ::testing::TestWithParam<ChildCase> {
protected:
    // Runs anew for each row, so a row that makes "new" or "fresh.inf" cannot disturb another. A
    // skip or a failed ASSERT in here also keeps the test body from running, so the body can rely
    // on root being set.
    void SetUp() override {
        if (!tree.linksCanBePlanted()) GTEST_SKIP() << "no host symbolic links outside Wine";
        // In these lines a trailing slash plants a folder, "=>" a hard link and "->" a symbolic
        // link; a bare name is a file.
        for (const char* line : {"folder/", "file.inf", "hard.inf => outside/victim.inf", "folder-link -> outside",
                                 "file-link -> outside/victim.inf"}) {
            ASSERT_TRUE(tree.plant(line));
        }
        CheckedEntry whole = openAndCheck(tree.root(), test::systemName(tree.root()), OpenUse::FolderToWriteIn);
        ASSERT_EQ(whole.kind, EntryKind::Folder);
        root.emplace(asCheckedFolder(std::move(whole), tree.root()));
    }

    // Must stay declared before root: members are destroyed in reverse order, which closes root's
    // handle before the tree is taken away.
    test::PlantedTree tree;
    std::optional<CheckedFolder> root;  // let go of before the tree goes
};

// Checks the error first, then the handle, which must be valid exactly when the open succeeded,
// and after that what the check concluded about the entry.
TEST_P(OpenChild, SaysWhatTheHandleOpened) {
    const ChildCase& c = GetParam();
    CheckedEntry entry = openChild(*root, c.name, c.use);
    ASSERT_EQ(entry.error, c.error) << c.what;
    EXPECT_EQ(entry.handle.valid(), c.error == ERROR_SUCCESS) << c.what;
    if (c.error != ERROR_SUCCESS) return;
    EXPECT_EQ(entry.kind, c.kind) << c.what;
    EXPECT_EQ(entry.created, c.created) << c.what;
    // This holds for the Elsewhere rows too. For "folder-link" the handle opened the folder
    // outside, yet the entry carries the name that was asked for below the root, not the place it
    // ended up at.
    EXPECT_EQ(entry.name, childPath(root->name, c.name)) << c.what;
    entry.handle.reset();  // an output file shares nothing
    EXPECT_TRUE(tree.outsideUnchanged()) << c.what;
}

// The rows pair a use with an entry, as the same entry can be right for one use and wrong for
// another: "hard.inf" is Elsewhere when it would be overwritten, since writing would change the
// file outside as well, but File when its name is to be removed. No name generator is given, so
// the tests are numbered by position and a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenChild,
    ::testing::Values(
        ChildCase{"an existing folder to write in", L"folder", OpenUse::FolderToWriteIn, ERROR_SUCCESS,
                  EntryKind::Folder, false},
        ChildCase{"a new folder to write in", L"new", OpenUse::FolderToWriteIn, ERROR_SUCCESS, EntryKind::Folder, true},
        ChildCase{"a file where a folder should be", L"file.inf", OpenUse::FolderToWriteIn, ERROR_DIRECTORY,
                  EntryKind::Elsewhere, false},
        // Wine opens a host link as its target: only the name tells.
        ChildCase{"a folder link to write in", L"folder-link", OpenUse::FolderToWriteIn, ERROR_SUCCESS,
                  EntryKind::Elsewhere, false},
        ChildCase{"a new file", L"fresh.inf", OpenUse::NewFile, ERROR_SUCCESS, EntryKind::File, true},
        ChildCase{"a new file where one exists", L"file.inf", OpenUse::NewFile, ERROR_ALREADY_EXISTS,
                  EntryKind::Elsewhere, false},
        ChildCase{"an existing file", L"file.inf", OpenUse::ExistingFile, ERROR_SUCCESS, EntryKind::File, false},
        ChildCase{"an existing file with a second name", L"hard.inf", OpenUse::ExistingFile, ERROR_SUCCESS,
                  EntryKind::Elsewhere, false},
        ChildCase{"a file link to overwrite", L"file-link", OpenUse::ExistingFile, ERROR_SUCCESS, EntryKind::Elsewhere,
                  false},
        ChildCase{"a missing file", L"missing.inf", OpenUse::ExistingFile, ERROR_FILE_NOT_FOUND, EntryKind::Elsewhere,
                  false},
        // Removing a hard link's name leaves the other name alone.
        ChildCase{"a file with a second name to remove", L"hard.inf", OpenUse::FileRemoval, ERROR_SUCCESS,
                  EntryKind::File, false},
        ChildCase{"a file link to remove", L"file-link", OpenUse::FileRemoval, ERROR_SUCCESS, EntryKind::Elsewhere,
                  false},
        ChildCase{"a folder as a file to remove", L"folder", OpenUse::FileRemoval, ERROR_ACCESS_DENIED,
                  EntryKind::Elsewhere, false},
        ChildCase{"a folder to remove", L"folder", OpenUse::FolderRemoval, ERROR_SUCCESS, EntryKind::Folder, false},
        ChildCase{"a folder link to remove", L"folder-link", OpenUse::FolderRemoval, ERROR_SUCCESS,
                  EntryKind::Elsewhere, false},
        ChildCase{"a name with a separator", L"folder\\new", OpenUse::FolderToWriteIn, ERROR_INVALID_NAME,
                  EntryKind::Elsewhere, false},
        ChildCase{"a name with a forward slash", L"folder/new", OpenUse::NewFile, ERROR_INVALID_NAME,
                  EntryKind::Elsewhere, false},
        ChildCase{"the folder itself", L".", OpenUse::FolderToWriteIn, ERROR_INVALID_NAME, EntryKind::Elsewhere, false},
        ChildCase{"the folder above", L"..", OpenUse::FolderRemoval, ERROR_INVALID_NAME, EntryKind::Elsewhere, false}));

// What the system answers differently on Windows, replayed: the folder is
// made, held and recorded, a folder and a file below it pass the check,
// and the removal finds the folder again by its record.
class OnAWindowsVolume : public ::testing::TestWithParam<test::VolumeReplay> {};

// Walks through a whole extraction on one replayed volume: make the root, make a folder and a file
// below it, open the file again, then find the root by its record.
TEST_P(OnAWindowsVolume, TheFolderAndWhatIsBelowItPassTheCheck) {
    const test::VolumeReplay& c = GetParam();
    test::ScratchFolder scratch;
    test::makeFolder(scratch.at("temp"));
    const std::string path = c.tempPath(scratch.at("temp")) + "\\qiv-virtio-1";
    // The argument is worked out before the replacement exists, so systemName still gives the real
    // name of the temp folder. The folders held further down are declared later and so are closed
    // before the replacement ends.
    const ReplacedFolderCalls replaced(c.forTemp(test::systemName(scratch.at("temp"))));

    CheckedEntry made = createAndHold(path, nullptr);
    ASSERT_EQ(made.error, static_cast<DWORD>(ERROR_SUCCESS)) << c.what;
    ASSERT_EQ(made.kind, EntryKind::Folder) << c.what;
    std::optional<CheckedFolder> root = asCheckedFolder(std::move(made), path);
    const std::wstring recorded = root->name;

    CheckedEntry folder = openChild(*root, L"pkg", OpenUse::FolderToWriteIn);
    ASSERT_EQ(folder.error, static_cast<DWORD>(ERROR_SUCCESS)) << c.what;
    EXPECT_EQ(folder.kind, EntryKind::Folder) << c.what;
    const CheckedFolder pkg = asCheckedFolder(std::move(folder), joinPath({path, "pkg"}));
    CheckedEntry file = openChild(pkg, L"x.inf", OpenUse::NewFile);
    ASSERT_EQ(file.error, static_cast<DWORD>(ERROR_SUCCESS)) << c.what;
    EXPECT_EQ(file.kind, EntryKind::File) << c.what;
    // The handle of a new file has to be closed first, or the opens in the loop would meet it and
    // fail. In the loop, again is closed at the end of each round for the same reason.
    file.handle.reset();
    for (const OpenUse use : {OpenUse::ExistingFile, OpenUse::FileRemoval}) {
        const CheckedEntry again = openChild(pkg, L"x.inf", use);
        EXPECT_EQ(again.error, static_cast<DWORD>(ERROR_SUCCESS)) << c.what;
        EXPECT_EQ(again.kind, EntryKind::File) << c.what;
    }

    // Only the root is let go of; pkg below it is still held. From here on the root is known by
    // nothing but its path and the recorded name.
    root.reset();
    EXPECT_EQ(openAndCheck(path, recorded, OpenUse::FolderRemoval).kind, EntryKind::Folder) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, OnAWindowsVolume, ::testing::ValuesIn(test::windowsVolumeReplays()));

// One use at one kind of link. Rows that expect an error leave kind out, because it is compared
// only after a successful open.
struct WindowsLinkCase {
    OpenUse use;
    const char* useName;
    test::WindowsLink link;
    DWORD error;  // ERROR_SUCCESS: opened, as...
    EntryKind kind = EntryKind::Elsewhere;
};

// Both parts are needed to tell rows apart: each use name occurs three times in the table, once
// for each kind of link.
void PrintTo(const WindowsLinkCase& c, std::ostream* os) { *os << c.useName << " at " << test::describe(c.link); }

// Each use at a link that Windows keeps, replayed (link_replays.hpp): the
// link is opened as itself, never its target, and shown by its
// reparse-point attribute whatever its name says; a file to remove is not
// asked, since a link goes the same way. Where the use's kind of entry is
// not the link's, the open fails as it would at a folder or a file; a new
// file meets the name as taken.
class OpenChildAtAWindowsLink : public ::testing::TestWithParam<WindowsLinkCase> {};

// The link is planted and the root opened with the ordinary calls; only the open under test runs
// against the replay.
TEST_P(OpenChildAtAWindowsLink, OpensTheLinkItself) {
    const WindowsLinkCase& c = GetParam();
    test::PlantedTree tree;
    test::ReplayedLinks links(tree);
    // A file symbolic link gets a file as its target, the junction and the directory symbolic link
    // get a folder, so that kind of link and kind of target agree.
    const bool toAFile = c.link == test::WindowsLink::fileSymbolicLink;
    ASSERT_TRUE(links.plant("link", c.link, toAFile ? "outside/victim.inf" : "outside"));
    CheckedEntry whole = openAndCheck(tree.root(), test::systemName(tree.root()), OpenUse::FolderToWriteIn);
    ASSERT_EQ(whole.kind, EntryKind::Folder);
    const CheckedFolder root = asCheckedFolder(std::move(whole), tree.root());

    // Declared outside the block so that the result outlives the replaced calls, which are in
    // force for the single openChild call.
    CheckedEntry entry;
    {
        const ReplacedFolderCalls replaced(links.calls());
        entry = openChild(root, L"link", c.use);
    }
    // Checked before the error, so it covers the failing rows as well: a refusal must not come
    // from having gone through to the target.
    EXPECT_EQ(links.followed(), std::vector<std::string>{}) << "followed to the link's target";
    ASSERT_EQ(entry.error, c.error);
    if (c.error == ERROR_SUCCESS) {
        EXPECT_EQ(entry.kind, c.kind);
        EXPECT_EQ(entry.name, childPath(root.name, L"link"));
    }
    // Closed before the files outside are compared, so that an open handle cannot get in the way
    // of reading them. Failing rows pass here too, with no handle to close.
    entry.handle.reset();
    EXPECT_TRUE(tree.outsideUnchanged());
}

constexpr DWORD kOpened = ERROR_SUCCESS;
constexpr auto kJunction = test::WindowsLink::junction;
constexpr auto kFolderSymlink = test::WindowsLink::directorySymbolicLink;
constexpr auto kFileSymlink = test::WindowsLink::fileSymbolicLink;

// Six uses, each at the same three kinds of link. FolderRemoval and HeldFolderRemoval differ in
// one place: the first opens a file symbolic link and reports Link, the second refuses it with
// ERROR_DIRECTORY.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenChildAtAWindowsLink,
    ::testing::Values(
        WindowsLinkCase{OpenUse::FolderToWriteIn, "a folder to write in", kJunction, kOpened, EntryKind::Link},
        WindowsLinkCase{OpenUse::FolderToWriteIn, "a folder to write in", kFolderSymlink, kOpened, EntryKind::Link},
        WindowsLinkCase{OpenUse::FolderToWriteIn, "a folder to write in", kFileSymlink, ERROR_DIRECTORY},
        WindowsLinkCase{OpenUse::NewFile, "a new file", kJunction, ERROR_ALREADY_EXISTS},
        WindowsLinkCase{OpenUse::NewFile, "a new file", kFolderSymlink, ERROR_ALREADY_EXISTS},
        WindowsLinkCase{OpenUse::NewFile, "a new file", kFileSymlink, ERROR_ALREADY_EXISTS},
        WindowsLinkCase{OpenUse::ExistingFile, "an existing file", kJunction, ERROR_ACCESS_DENIED},
        WindowsLinkCase{OpenUse::ExistingFile, "an existing file", kFolderSymlink, ERROR_ACCESS_DENIED},
        WindowsLinkCase{OpenUse::ExistingFile, "an existing file", kFileSymlink, kOpened, EntryKind::Link},
        WindowsLinkCase{OpenUse::FolderRemoval, "a folder to remove", kJunction, kOpened, EntryKind::Link},
        WindowsLinkCase{OpenUse::FolderRemoval, "a folder to remove", kFolderSymlink, kOpened, EntryKind::Link},
        WindowsLinkCase{OpenUse::FolderRemoval, "a folder to remove", kFileSymlink, kOpened, EntryKind::Link},
        WindowsLinkCase{OpenUse::FileRemoval, "a file to remove", kJunction, ERROR_ACCESS_DENIED},
        WindowsLinkCase{OpenUse::FileRemoval, "a file to remove", kFolderSymlink, ERROR_ACCESS_DENIED},
        WindowsLinkCase{OpenUse::FileRemoval, "a file to remove", kFileSymlink, kOpened, EntryKind::File},
        WindowsLinkCase{OpenUse::HeldFolderRemoval, "a held folder to empty", kJunction, kOpened, EntryKind::Link},
        WindowsLinkCase{OpenUse::HeldFolderRemoval, "a held folder to empty", kFolderSymlink, kOpened, EntryKind::Link},
        WindowsLinkCase{OpenUse::HeldFolderRemoval, "a held folder to empty", kFileSymlink, ERROR_DIRECTORY}),
    test::caseName<WindowsLinkCase>);

// Nothing is made with a name longer than every system gives back; what
// exists is opened and checked whatever its length.
TEST(OpenChild, MakesNothingWithANameLongerThanEverySystemNames) {
    test::ScratchFolder scratch;
    std::vector<CheckedFolder> chain;
    chain.push_back(madeAndHeld(scratch.at("root")));
    std::string path = scratch.at("root");
    const std::string piece(200, 'd');
    // Each round adds 201 characters, a separator and 200 letters. As a round starts only with
    // more than 250 left, at least 251 - 201 = 50 remain after it. The loop thus ends with a room
    // of 50 to 250, which keeps even room + 1 within the 255 characters a single name may have.
    while (kLongestMadeName - chain.back().name.size() - 1 > 250) {
        CheckedEntry deeper = openChild(chain.back(), toWide(piece), OpenUse::FolderToWriteIn);
        ASSERT_EQ(deeper.error, static_cast<DWORD>(ERROR_SUCCESS));
        path += "\\" + piece;
        chain.push_back(asCheckedFolder(std::move(deeper), path));
    }
    // Taken once the chain is complete, since another push_back could move the elements and leave
    // the reference dangling.
    const CheckedFolder& deepest = chain.back();
    const std::size_t room = kLongestMadeName - deepest.name.size() - 1;  // one separator
    // With its separator this name comes to kLongestMadeName + 1, one too many. It is therefore
    // made by the test helper and not through openChild, which has to refuse it.
    const std::string existing(room + 1, 'e');
    test::makeFolder(path + "\\" + existing);
    for (const OpenUse use : {OpenUse::FolderToWriteIn, OpenUse::NewFile}) {
        // The length outranks the other answers: the existing folder is refused as too long
        // although FolderToWriteIn accepts existing folders, and NewFile does not report the name
        // as taken.
        for (const std::string& name : {std::string(room + 1, 'n'), existing}) {
            EXPECT_EQ(openChild(deepest, toWide(name), use).error, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
        }
    }
    // Has to come before the longest permitted file is made below, which would add a second entry
    // to the listing.
    EXPECT_EQ(test::listFolder(path), (std::vector<std::string>{existing}));
    EXPECT_EQ(openChild(deepest, toWide(existing), OpenUse::FolderRemoval).kind, EntryKind::Folder);
    // The limit is inclusive: the deepest name, one separator and room characters make exactly
    // kLongestMadeName, and that is still made.
    const CheckedEntry longest = openChild(deepest, std::wstring(room, L'n'), OpenUse::NewFile);
    EXPECT_EQ(longest.error, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(longest.name.size(), kLongestMadeName);
}

TEST(NamedAt, ComparesTheWholeNameOrTheLastPieceOfARelativeOne) {
    const std::wstring expected = childPath(L"\\Users\\x\\Temp\\qiv-virtio-7", L"pkg");
    ASSERT_EQ(expected, L"\\Users\\x\\Temp\\qiv-virtio-7\\pkg");
    // The root of a volume already ends in a separator, so none is added; otherwise the result
    // would start with two.
    EXPECT_EQ(childPath(L"\\", L"x"), L"\\x");
    // A reported name that starts with a separator is compared whole and without regard to case,
    // so "\Users\x\Documents\pkg" fails although its last piece fits, and "pkg2" is not accepted
    // for merely beginning with "pkg". A bare "pkg" has no folder part to compare, so its match
    // with the last piece of the expected name is enough.
    const struct {
        const wchar_t* reported;
        bool at;
    } cases[] = {
        {L"\\Users\\x\\Temp\\qiv-virtio-7\\pkg", true},
        {L"\\USERS\\X\\temp\\QIV-VIRTIO-7\\Pkg", true},
        {L"\\Users\\x\\Documents\\pkg", false},
        {L"\\Users\\x\\Temp\\qiv-virtio-7\\pkg2", false},
        {L"\\Users\\x\\Temp\\qiv-virtio-7", false},
        {L"pkg", true},
        {L"other", false},
    };
    for (const auto& c : cases) EXPECT_EQ(namedAt(c.reported, expected), c.at) << fromWide(c.reported);
}

}  // namespace
}  // namespace qiv::win
