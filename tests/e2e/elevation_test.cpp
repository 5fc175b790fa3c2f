// The road without administrator rights, for real: qiv.exe started with
// the linked limited token by the launcher of the test tools, which
// follows every copy of qiv.exe that starts (its command line, folder and
// exit code). Wine's "runas" starts the copy without elevating it, so the
// copy must stop instead of asking again.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/command_line.hpp"
#include "core/path_text.hpp"
#include "support/files.hpp"
#include "support/programs.hpp"
#include "support/record.hpp"
#include "support/user_lines.hpp"
#include "support/zip_builder.hpp"
#include "win/base/windows.hpp"

namespace qiv::test {
namespace {

struct FollowedCopy {
    std::string commandLine;
    std::string folder;
    std::optional<std::uint32_t> exitCode;
};

struct LaunchReport {
    std::vector<FollowedCopy> copies;
    std::string outcome;
};

LaunchReport parseReport(const std::string& text) {
    LaunchReport report;
    for (const auto& [key, value] : recordLines(text)) {
        if (key == "copy") {
            report.copies.emplace_back();
        } else if (key == "outcome") {
            report.outcome = value;
        } else if (report.copies.empty()) {
            continue;
        } else if (key == "commandline") {
            report.copies.back().commandLine = value;
        } else if (key == "cwd") {
            report.copies.back().folder = value;
        } else if (key == "exit") {
            report.copies.back().exitCode = static_cast<std::uint32_t>(std::stoul(value));
        }
    }
    return report;
}

class Elevation : public ::testing::Test {
protected:
    void SetUp() override {
        // Wine has no utility of its own; whatever is there is a stand-in
        // left by an interrupted run.
        copyFile(testTool("pnputil_standin"), kSystemUtility);
        writeFile(work_.at("standin.cfg"), "record " + work_.at("record.txt") + "\nexit 0\n");
    }
    void TearDown() override { removeTree(kSystemUtility); }

    // The launcher bounds the chain in time and in copies, so that a copy
    // that asks again makes the test fail instead of hanging.
    ProgramRun launchLimited(const std::vector<std::string>& qivArguments, const std::vector<std::string>& options,
                             const std::optional<std::string>& relaunchMarker = std::nullopt) {
        const std::string launcher = testTool("limited_launcher");
        std::vector<std::string> arguments = {launcher, "--report", work_.at("report.txt"), "--timeout", "60000",
                                              "--most", "3"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), qivArguments.begin(), qivArguments.end());
        RunOptions run;
        run.workingFolder = work_.path();
        run.environment = {{"QIV_STANDIN_CONFIG", work_.at("standin.cfg")}, {"QIV_RELAUNCHED", relaunchMarker}};
        run.timeoutMilliseconds = 120000;
        return runProgram(launcher, arguments, run);
    }

    LaunchReport report() const {
        return exists(work_.at("report.txt")) ? parseReport(readFile(work_.at("report.txt")).value_or(""))
                                              : LaunchReport{};
    }
    bool utilityRan() const { return exists(work_.at("record.txt")); }

    // The first copy printed the request line, no key prompt, and ended
    // with status 0; the copy it started ended by itself with status 0 and
    // started nothing. With the packages and the utility in place, the
    // refusal is the only such ending (a relaunch would show a third copy,
    // an install the utility's record).
    void expectAskedOnceAndTheRelaunchedCopyStopped(const ProgramRun& run, const std::string& what) const {
        EXPECT_FALSE(run.timedOut) << what;
        EXPECT_EQ(run.out, kBanner + kRequest) << what;
        EXPECT_EQ(run.exitCode, 0u) << what << "\n" << run.err;
        const LaunchReport followed = report();
        EXPECT_EQ(followed.outcome, "ended") << what;
        EXPECT_EQ(followed.copies.size(), 2u) << what;
        if (followed.copies.size() == 2) {
            EXPECT_EQ(followed.copies[1].exitCode, std::optional<std::uint32_t>(0u)) << what;
        }
        EXPECT_FALSE(utilityRan()) << what;
    }

    ScratchFolder disc_;
    ScratchFolder work_;
};

TEST_F(Elevation, FirstCopyAsksOnceAndTheRelaunchedCopyStops) {
    struct Case {
        const char* name;
        bool archive;
    };
    for (const Case c : {Case{"plain", false}, Case{"archive", true}}) {
        ScratchFolder disc;
        const std::string folder = disc.at("Driver Disc");
        if (c.archive) {
            writeFile(folder + "\\drivers.zip", test::buildSimpleZip({{"NetKVM/netkvm.inf", "[Version]\r\n"}}));
        } else {
            writeFile(folder + "\\NetKVM\\netkvm.inf", "[Version]\r\n");
        }
        const std::string exe = placeQiv(folder);
        removeTree(work_.at("report.txt"));

        // A flag on the first copy (extract only, without an archive it
        // still installs) must not reach the second.
        const std::vector<std::string> first = c.archive ? std::vector<std::string>{exe}
                                                         : std::vector<std::string>{exe, "-x"};
        expectAskedOnceAndTheRelaunchedCopyStopped(launchLimited(first, {}), c.name);

        const LaunchReport followed = report();
        ASSERT_EQ(followed.copies.size(), 2u) << c.name;
        EXPECT_EQ(splitCommandLine(followed.copies[0].commandLine), first) << c.name;
        // The second copy: no arguments, its own folder to work in.
        const std::vector<std::string> words = splitCommandLine(followed.copies[1].commandLine);
        ASSERT_EQ(words.size(), 1u) << followed.copies[1].commandLine;
        EXPECT_EQ(words[0], exe);
        EXPECT_EQ(cleanPath(followed.copies[1].folder), folder);
    }
}

// The relaunch marker in the environment of a first copy, as a script or
// an earlier tool could leave it: the copy still asks, and its relaunched
// copy still stops.
TEST_F(Elevation, MarkerThatTheFirstCopyInheritsChangesNothing) {
    writeFile(disc_.at("NetKVM/netkvm.inf"), "[Version]\r\n");
    const std::string exe = placeQiv(disc_.path());
    struct Case {
        const char* what;
        std::string marker;
    };
    const Case cases[] = {
        {"forged", "1"},
        // The id of a process above the first copy's parent: this test.
        {"stale", std::to_string(GetCurrentProcessId())},
    };
    for (const Case& c : cases) {
        removeTree(work_.at("report.txt"));
        expectAskedOnceAndTheRelaunchedCopyStopped(launchLimited({exe}, {}, c.marker), c.what);
    }
}

TEST_F(Elevation, RefusedRelaunchGivesTheRefusalLineAndTheKeyPrompt) {
    // The launcher moves qiv.exe away while the first copy loads the
    // library of the relaunch, so the system cannot start it.
    writeFile(disc_.at("NetKVM/netkvm.inf"), "[Version]\r\n");
    const std::string exe = placeQiv(disc_.path());
    const ProgramRun run = launchLimited({exe}, {"--rename-on-load", "shell32.dll"});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.out, kBanner + kRequest + kRefused + kKeyPrompt);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    const LaunchReport followed = report();
    EXPECT_EQ(followed.copies.size(), 1u);
    EXPECT_FALSE(utilityRan());
    EXPECT_TRUE(exists(exe)) << "the launcher did not put qiv.exe back";
}

}  // namespace
}  // namespace qiv::test
