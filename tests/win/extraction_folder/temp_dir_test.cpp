#include "win/extraction_folder/temp_dir.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/folders_by_path.hpp"
#include "win/base/file_system.hpp"
#include "win/base/handle.hpp"
#include "win/base/system_error.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/temp_dir_probe.hpp"

#include <sddl.h>

namespace qiv::win {
namespace {

using test::EnvironmentOverride;
using test::ScratchFolder;

bool isDecimalWithoutLeadingZero(std::string_view digits) {
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return false;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    return std::stoull(std::string(digits)) <= 0xFFFFFFFFull;
}

// The folder made in `parent` with the numbers of `random`; only its
// path is kept (the hold closes here).
Result<std::string> madeWith(const std::string& parent, const std::function<std::uint32_t()>& random) {
    Result<std::unique_ptr<GuardedFolder>> made =
        makeNumberedFolder(parent, "p-", FolderSecurity::SystemDefault, random, createAndHold);
    if (!made) return made.error();
    return (*made)->path();
}

TEST(SystemTempFolder, HasNoTrailingSeparatorAndExists) {
    const Result<std::string> temp = systemTempFolder();
    ASSERT_TRUE(temp.ok()) << temp.error().message();
    ASSERT_FALSE(temp->empty());
    EXPECT_NE(temp->back(), '\\');
    EXPECT_TRUE(pathExists(*temp));
}

TEST(SystemTempFolder, FollowsTheEnvironmentAndKeepsADriveRoot) {
    ScratchFolder scratch;
    {
        EnvironmentOverride tmp("TMP", scratch.path() + "\\");
        const Result<std::string> temp = systemTempFolder();
        ASSERT_TRUE(temp.ok());
        EXPECT_EQ(*temp, scratch.path());
    }
    {
        EnvironmentOverride tmp("TMP", "C:\\");
        const Result<std::string> temp = systemTempFolder();
        ASSERT_TRUE(temp.ok());
        EXPECT_EQ(*temp, "C:\\");
    }
}

TEST(MakeExtractionFolder, MakesAFreshNumberedFolderInTheParentFolder) {
    ScratchFolder scratch;
    Result<std::unique_ptr<GuardedFolder>> first =
        makeExtractionFolder(scratch.path(), "qiv-virtio-", FolderSecurity::SystemDefault);
    Result<std::unique_ptr<GuardedFolder>> second =
        makeExtractionFolder(scratch.path() + "\\", "qiv-virtio-", FolderSecurity::SystemDefault);
    ASSERT_TRUE(first.ok()) << first.error().message();
    ASSERT_TRUE(second.ok()) << second.error().message();
    EXPECT_NE((*first)->path(), (*second)->path());
    for (const std::string& made : {(*first)->path(), (*second)->path()}) {
        const std::string prefix = scratch.path() + "\\qiv-virtio-";
        ASSERT_EQ(made.rfind(prefix, 0), 0u) << made;
        EXPECT_TRUE(isDecimalWithoutLeadingZero(std::string_view(made).substr(prefix.size()))) << made;
        EXPECT_TRUE(pathExists(made));
    }
    EXPECT_EQ(test::listTree(scratch.path()).size(), 2u);
}

// A name that is taken, by a folder, a file or a link, is never adopted:
// a new number is drawn, and what stands there stays as it was.
TEST(MakeExtractionFolder, DrawsAgainOnACollision) {
    ScratchFolder scratch;
    ASSERT_TRUE(test::makeFoldersByPath(scratch.at("p-7")).ok());
    test::writeFile(scratch.at("p-8"), "a file of that name collides too");
    test::writeFile(scratch.at("target/x.inf"), "x");
    const bool linked = test::makeHostSymlink(scratch.at("p-9"), "target");
    if (!linked) test::makeFolder(scratch.at("p-9"));  // outside Wine: no host links
    std::vector<std::uint32_t> numbers{7, 7, 8, 9, 10};
    std::size_t next = 0;
    const Result<std::string> made = madeWith(scratch.path(), [&] { return numbers[next++]; });
    ASSERT_TRUE(made.ok()) << made.error().message();
    EXPECT_EQ(*made, scratch.at("p-10"));
    EXPECT_EQ(next, 5u);
    EXPECT_EQ(test::readFile(scratch.at("p-8")), "a file of that name collides too");
    if (linked) {
        EXPECT_EQ(test::listFolder(scratch.at("p-9")), (std::vector<std::string>{"x.inf"}));
        test::removeHostEntry(scratch.at("p-9"));
    }
}

TEST(MakeExtractionFolder, GivesUpAfter10000Collisions) {
    ScratchFolder scratch;
    ASSERT_TRUE(test::makeFoldersByPath(scratch.at("p-0")).ok());
    int attempts = 0;
    const Result<std::string> made = madeWith(scratch.path(), [&] {
        ++attempts;
        return 0u;
    });
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().message(), "mkdirtemp " + scratch.path() + "\\p-*: file already exists");
    EXPECT_EQ(attempts, 10000);
}

TEST(MakeExtractionFolder, ReportsOtherFailuresAtOnce) {
    ScratchFolder scratch;
    const std::string missing = scratch.at("missing");
    int attempts = 0;
    const Result<std::string> made = madeWith(missing, [&] {
        ++attempts;
        return 42u;
    });
    ASSERT_FALSE(made.ok());
    const std::string expectedStart = "mkdir " + missing + "\\p-42: ";
    EXPECT_EQ(made.error().message().substr(0, expectedStart.size()), expectedStart) << made.error().message();
    EXPECT_GT(made.error().message().size(), expectedStart.size());
    EXPECT_EQ(attempts, 1);
}

}  // namespace
}  // namespace qiv::win

namespace qiv::win {
namespace {

// What one creation call was given, with the descriptor read back as SDDL.
struct SeenCreation {
    bool hadDescriptor = false;
    std::wstring sddl;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    bool hasOwner = false;
};

SeenCreation seen(PSECURITY_DESCRIPTOR descriptor) {
    SeenCreation creation;
    if (descriptor == nullptr) return creation;
    creation.hadDescriptor = true;
    LPWSTR text = nullptr;
    constexpr SECURITY_INFORMATION kParts = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                            DACL_SECURITY_INFORMATION;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, kParts, &text, nullptr)) {
        creation.sddl = text;
        LocalFree(text);
    }
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &creation.control, &revision);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    creation.hasOwner = GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner != nullptr;
    return creation;
}

// Wine keeps no descriptor that a folder is created with (it maps it to
// Unix permission bits and reads back a made-up one), so the descriptor is
// checked where the program hands it to the system: every call that
// creates the extraction folder, collisions included.
TEST(ExtractionFolderSecurity, GoesIntoEveryCreationCallOfTheFolder) {
    struct Case {
        FolderSecurity security;
        bool descriptor;
        std::wstring sddl;
    };
    const Case cases[] = {
        {FolderSecurity::SystemDefault, false, L""},
        // Protected (P: nothing inherited from the temporary folder), full
        // control (FA) for SYSTEM and the Administrators group only, each
        // inherited by files (OI) and folders (CI); no owner given, so the
        // system makes the elevated creator's group, Administrators, the owner.
        {FolderSecurity::AdministratorsOnly, true, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        ASSERT_TRUE(test::makeFoldersByPath(scratch.at("p-7")).ok());
        std::vector<SeenCreation> creations;
        std::vector<std::uint32_t> numbers{7, 8};
        std::size_t next = 0;
        const Result<std::unique_ptr<GuardedFolder>> made = makeNumberedFolder(
            scratch.path(), "p-", c.security, [&] { return numbers[next++]; },
            [&](std::string_view path, PSECURITY_DESCRIPTOR descriptor) {
                creations.push_back(seen(descriptor));
                return createAndHold(path, descriptor);
            });
        ASSERT_TRUE(made.ok()) << made.error().message();
        EXPECT_EQ((*made)->path(), scratch.at("p-8"));
        ASSERT_EQ(creations.size(), 2u);
        for (const SeenCreation& creation : creations) {
            EXPECT_EQ(creation.hadDescriptor, c.descriptor);
            if (!c.descriptor) continue;
            EXPECT_EQ(creation.sddl, c.sddl);
            EXPECT_TRUE(creation.control & SE_DACL_PRESENT);
            EXPECT_TRUE(creation.control & SE_DACL_PROTECTED);
            EXPECT_FALSE(creation.hasOwner);
        }
    }
}

// Nobody can rename the held folder away or delete it, while listing it
// and reading and writing below it work; once let go, it can be renamed.
TEST(ExtractionFolder, IsHeldAgainstRenamingAndDeletionOnly) {
    ScratchFolder scratch;
    Result<std::unique_ptr<GuardedFolder>> made =
        makeExtractionFolder(scratch.path(), "qiv-virtio-", FolderSecurity::SystemDefault);
    ASSERT_TRUE(made.ok()) << made.error().message();
    std::unique_ptr<GuardedFolder> held = std::move(*made);
    const std::string folder = held->path();
    EXPECT_EQ(folder.rfind(scratch.path() + "\\qiv-virtio-", 0), 0u) << folder;
    const std::wstring path = extendedPath(folder);
    const std::wstring renamed = extendedPath(folder + "-renamed");

    test::writeFile(folder + "\\pkg\\x.inf", "[Version]");
    EXPECT_EQ(test::readFile(folder + "\\pkg\\x.inf"), "[Version]");
    EXPECT_EQ(test::listTree(folder), (std::vector<std::string>{"pkg/", "pkg/x.inf"}));
    EXPECT_FALSE(MoveFileExW(path.c_str(), renamed.c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    const UniqueHandle forDeletion(
        CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    EXPECT_FALSE(forDeletion.valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    held.reset();
    EXPECT_TRUE(MoveFileExW(path.c_str(), renamed.c_str(), 0)) << GetLastError();
}

}  // namespace
}  // namespace qiv::win
