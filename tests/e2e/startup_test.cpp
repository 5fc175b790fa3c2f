// The real exe under Wine: flags, usage text, banner and streams.
#include <gtest/gtest.h>

#include <string>

#include "support/files.hpp"
#include "support/programs.hpp"
#include "support/user_lines.hpp"

namespace qiv::test {
namespace {

// The message is only the first line of the expected output; the usage text is appended in the
// test.
struct FlagErrorCase {
    const char* argument;
    const char* message;
};

// Nothing may reach standard output, not even the banner, so flags have to be parsed before it is
// printed. Short flags cannot be combined: -nx is looked up as one flag called nx and not as -n
// with -x. The usage text names the program as the command line does, here plain qiv.
TEST(Startup, FlagErrorsGoToStandardErrorWithStatus2) {
    ScratchFolder disc;
    const std::string exe = placeQiv(disc.path());
    const FlagErrorCase cases[] = {
        {"-q", "flag provided but not defined: -q\n"},
        {"-nx", "flag provided but not defined: -nx\n"},
        {"-n=maybe", "invalid boolean value \"maybe\" for -n: parse error\n"},
        {"---n", "bad flag syntax: ---n\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runCommandLine(exe, std::string("qiv ") + c.argument);
        EXPECT_EQ(run.exitCode, 2u) << c.argument;
        EXPECT_EQ(run.out, "") << c.argument;
        EXPECT_EQ(run.err, c.message + usage("qiv")) << c.argument;
    }
}

// Asking for help is no error, so the status is 0, yet the text still goes to standard error. The
// exe is renamed and started by its quoted full path to show that the usage text repeats that path
// without the quotes. Even -h=0 asks for help.
TEST(Startup, HelpPrintsTheUsageTextOnly) {
    ScratchFolder disc;
    const std::string exe = placeQiv(disc.path(), "setup.exe");
    for (const char* flag : {"-h", "-help", "--h", "--help", "-h=0"}) {
        const ProgramRun run = runCommandLine(exe, "\"" + exe + "\" " + flag);
        EXPECT_EQ(run.exitCode, 0u) << flag;
        EXPECT_EQ(run.out, "") << flag;
        EXPECT_EQ(run.err, usage(exe)) << flag;
    }
}

TEST(Startup, DryRunShowsTheBannerAndTheSystemUtility) {
    ScratchFolder disc;
    const std::string exe = placeQiv(disc.path());
    writeFile(disc.at("NetKVM/w10/netkvm.inf"), "[Version]\r\n");
    const ProgramRun run = runProgram(exe, {exe, "-n"}, {disc.path(), {{"SystemRoot", "C:\\planted"}}});
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    ASSERT_EQ(run.out.rfind(kBanner, 0), 0u) << run.out;
    EXPECT_NE(run.out.find("[dry-run] 程序目录: " + disc.path() + "\n"), std::string::npos) << run.out;
    // The system directory decides, not SystemRoot.
    EXPECT_NE(run.out.find("将执行: C:\\windows\\system32\\pnputil.exe /add-driver"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("    NetKVM/w10/netkvm.inf\n"), std::string::npos) << run.out;
}

// Wine starts no program from a path beyond 260 characters, so the long
// case stops short of that; the name holds spaces and Chinese characters.
TEST(Startup, FindsItsFolderWhateverItsName) {
    ScratchFolder disc;
    std::string deep = disc.path() + "\\驱动 光盘";
    while (deep.size() < 220) deep += "\\a folder with a long name";
    const std::string exe = placeQiv(deep);
    // The first argument is a bare file name, so the folder in the report cannot have been taken
    // from it.
    const ProgramRun run = runProgram(exe, {"qiv.exe", "-n"});
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(run.out.find("[dry-run] 程序目录: " + deep + "\n"), std::string::npos) << run.out;
}

// The folder cannot be read as an archive, hence the -1, and the program does not fall back to the
// plain folder.
TEST(Startup, AFolderNamedDriversZipCountsAsPresent) {
    ScratchFolder disc;
    const std::string exe = placeQiv(disc.path());
    makeFolder(disc.at("drivers.zip"));
    const ProgramRun run = runProgram(exe, {"qiv.exe", "-n"});
    EXPECT_NE(run.out.find("[dry-run] 检测到 drivers.zip（-1 个驱动包），将解压到临时目录后安装\n"), std::string::npos)
        << run.out;
}

}  // namespace
}  // namespace qiv::test
