// The path that the extraction folder is handed to other programs by: the
// system's final path of its handle, checked by file identity. Wine names
// a folder made behind a host link by the link's target, as Windows names
// one made through a junction; what Windows answers that Wine does not (a
// junction's target on another volume, a volume without file ids, a path
// that names another folder or none) is replayed at the final-path row
// and at the information query, and the code behind them runs on real
// folders.
#include "win/extraction_folder/final_path.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/path_text.hpp"
#include "support/files.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/folder_calls_probe.hpp"
#include "win/extraction_folder/temp_dir.hpp"

namespace qiv::win {
namespace {

using test::ScratchFolder;

// The folder's last name.
std::string leafOf(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

// Under Wine end to end: a TEMP through a link is followed when the folder
// is made, and the folder goes by the path behind the link from then on.
TEST(PathForOthers, NamesAFolderMadeBehindALinkByWhereItIs) {
    ScratchFolder scratch;
    test::makeFolder(scratch.at("real"));
    if (!test::makeHostSymlink(scratch.at("link"), "real")) GTEST_SKIP() << "no host symbolic links outside Wine";
    Result<std::unique_ptr<GuardedFolder>> made =
        makeExtractionFolder(scratch.at("link"), "qiv-virtio-", FolderSecurity::SystemDefault);
    ASSERT_TRUE(made.ok()) << made.error().message();
    const std::string path = (*made)->path();
    EXPECT_EQ(path, scratch.at("real") + "\\" + leafOf(path));
    (*made)->remove();
    EXPECT_TRUE(test::listTree(scratch.at("real")).empty());
    test::removeHostEntry(scratch.at("link"));
}

struct ReplayCase {
    const char* what;
    // The final path that the system answers, from the one Wine gives for
    // the made folder and the test's scratch folder.
    std::wstring (*answer)(const std::wstring& wine, const ScratchFolder& scratch);
    DWORD refusal;        // of the final-path query itself (ERROR_SUCCESS: none)
    bool fileIdsRefused;  // a volume without file ids (FAT, exFAT)
    // Where the folder goes by, from the scratch folder and its name; null
    // when it is not used, for the error's operation and system message.
    std::string (*expected)(const ScratchFolder& scratch, const std::string& name);
    const char* failedOperation;
    DWORD failure;
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.what; }

std::string windowsPath(std::string host) {
    for (char& c : host) {
        if (c == '/') c = '\\';
    }
    return host;
}

// Windows names a folder made through a junction by the junction's target,
// here on another drive letter: Wine's Z: names the same folder by its
// host path.
std::wstring throughAnotherLetter(const std::wstring& wine, const ScratchFolder& scratch) {
    return L"\\\\?\\Z:" + toWide(windowsPath(test::hostPath(scratch.at("real")))) +
           wine.substr(wine.find_last_of(L'\\'));
}
std::string onAnotherLetter(const ScratchFolder& scratch, const std::string& name) {
    return "Z:" + windowsPath(test::hostPath(scratch.at("real"))) + "\\" + name;
}
std::wstring asWineAnswers(const std::wstring& wine, const ScratchFolder&) { return wine; }
std::string whereItWasMade(const ScratchFolder& scratch, const std::string& name) {
    return scratch.at("real") + "\\" + name;
}
std::wstring anotherFolder(const std::wstring&, const ScratchFolder& scratch) {
    return L"\\\\?\\" + toWide(scratch.at("other\\qiv-virtio-1"));
}
std::wstring noFolder(const std::wstring&, const ScratchFolder& scratch) {
    return L"\\\\?\\" + toWide(scratch.at("gone\\qiv-virtio-1"));
}

class ReplayedFinalPath : public ::testing::TestWithParam<ReplayCase> {};

// The folder goes by the answer when that opens to the very folder held;
// otherwise the folder is removed again and its making fails with the
// reason, so that nothing is extracted into a folder that others would be
// told of by a path that does not name it.
TEST_P(ReplayedFinalPath, IsUsedOnlyWhereItOpensToTheHeldFolder) {
    const ReplayCase& c = GetParam();
    ScratchFolder scratch;
    test::makeFolder(scratch.at("real"));
    test::makeFolder(scratch.at("other\\qiv-virtio-1"));
    if (test::hostPath(scratch.path()).empty()) GTEST_SKIP() << "no host paths outside Wine";
    FolderCallReplacements replacements{.queryFinalPath = [&](HANDLE handle, std::wstring& path) -> DWORD {
        if (c.refusal != ERROR_SUCCESS) return c.refusal;
        std::wstring wine;
        const DWORD code = systemFinalPathQuery(handle, wine);
        if (code != ERROR_SUCCESS) return code;
        path = c.answer(wine, scratch);
        return ERROR_SUCCESS;
    }};
    if (c.fileIdsRefused) {
        replacements.queryInformation = [](HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer,
                                           DWORD size) -> DWORD {
            if (infoClass == FileIdInfo) return ERROR_INVALID_PARAMETER;
            return systemInformationQuery(handle, infoClass, buffer, size);
        };
    }
    std::optional<Result<std::unique_ptr<GuardedFolder>>> made;
    {
        ReplacedFolderCalls replaced(std::move(replacements));
        made.emplace(makeExtractionFolder(scratch.at("real"), "qiv-virtio-", FolderSecurity::SystemDefault));
    }
    if (c.expected != nullptr) {
        ASSERT_TRUE(made->ok()) << c.what << ": " << made->error().message();
        const std::string path = (**made)->path();
        EXPECT_EQ(path, c.expected(scratch, path.substr(path.find_last_of('\\') + 1))) << c.what;
        EXPECT_EQ(test::listFolder(scratch.at("real")).size(), 1u) << c.what;
        (**made)->remove();
    } else {
        ASSERT_FALSE(made->ok()) << c.what << ": " << (**made)->path();
        const std::string& message = made->error().message();
        EXPECT_EQ(message.rfind(std::string(c.failedOperation) + " ", 0), 0u) << c.what << ": " << message;
        const std::string system = ": " + systemMessage(c.failure);
        EXPECT_GE(message.size(), system.size()) << c.what;
        EXPECT_EQ(message.substr(message.size() - std::min(message.size(), system.size())), system)
            << c.what << ": " << message;
    }
    EXPECT_TRUE(test::listTree(scratch.at("real")).empty()) << c.what;
    EXPECT_EQ(test::listTree(scratch.at("other")), std::vector<std::string>{"qiv-virtio-1/"}) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayedFinalPath,
    ::testing::Values(
        ReplayCase{"a junction's target on another drive letter", throughAnotherLetter, ERROR_SUCCESS, false,
                   onAnotherLetter, nullptr, 0},
        ReplayCase{"a volume without file ids: the system's names decide", asWineAnswers, ERROR_SUCCESS, true,
                   whereItWasMade, nullptr, 0},
        ReplayCase{"a path to another folder", anotherFolder, ERROR_SUCCESS, false, nullptr, "open", kNotInItsPlace},
        ReplayCase{"a path to another folder on a volume without file ids", anotherFolder, ERROR_SUCCESS, true, nullptr,
                   "open", kNotInItsPlace},
        ReplayCase{"a path that names nothing", noFolder, ERROR_SUCCESS, false, nullptr, "open", ERROR_PATH_NOT_FOUND},
        ReplayCase{"no final path: the system refuses the query", asWineAnswers, ERROR_INVALID_FUNCTION, false, nullptr,
                   "GetFinalPathNameByHandle", ERROR_INVALID_FUNCTION}));

}  // namespace
}  // namespace qiv::win
