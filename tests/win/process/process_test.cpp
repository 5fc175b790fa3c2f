// The child-process runner, against the stand-in utility of the test tools:
// what the child receives, what comes back, and what is left behind.
#include "win/process/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/path_text.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/hex_text.hpp"
#include "support/programs.hpp"
#include "support/record.hpp"
#include "win/base/file_system.hpp"
#include "win/base/handle.hpp"
#include "win/base/system_error.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/temp_dir.hpp"
#include "win/process/process_info.hpp"

namespace qiv::win {
namespace {

using test::hex;
using test::openHandleCount;
using test::recordValues;
using test::testTool;
using test::writeFile;

// A scratch folder with the stand-in's configuration and record, and the
// configuration variable set for the children of this process.
class ProcessRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.empty());
        configPath_ = joinPath({folder_, "standin.cfg"});
        recordPath_ = joinPath({folder_, "record.txt"});
        configVariable_.emplace("QIV_STANDIN_CONFIG", configPath_);
        standin_ = testTool("pnputil_standin");
    }
    void TearDown() override { configVariable_.reset(); }

    // `lines` of configuration after the record line.
    void configure(const std::string& lines) { writeFile(configPath_, "record " + recordPath_ + "\n" + lines); }
    std::string record() const { return test::readFile(recordPath_).value_or(""); }

    // The run, failing instead of hanging when the runner never returns
    // (a pipe end left open in the parent keeps the read from ending).
    ChildRun runBounded(const std::string& program, const std::vector<std::string>& arguments) {
        auto task = std::make_shared<std::packaged_task<ChildRun()>>(
            [program, arguments, this] { return runCaptured(program, arguments, watch_); });
        std::future<ChildRun> result = task->get_future();
        std::thread([task] { (*task)(); }).detach();
        if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "runCaptured did not return";
            return {};
        }
        return result.get();
    }

    test::LetItRun watch_;
    test::ScratchFolder scratch_;
    const std::string& folder_ = scratch_.path();
    std::string configPath_;
    std::string recordPath_;
    std::string standin_;
    std::optional<test::EnvironmentOverride> configVariable_;
};

TEST_F(ProcessRunnerTest, ChildReceivesExactlyTheArgumentsWhateverTheirCharacters) {
    // Each row is one argument; the child's C runtime must split the
    // command line back into exactly the arguments given.
    const std::vector<std::string> tricky = {
        "C:\\Windows\\System32\\pnputil.exe",
        "E:\\Virtio Drivers\\*.inf",
        "E:\\trailing\\",
        "E:\\trailing space\\",
        "E:\\double trailing\\\\",
        "",
        "a\"b",
        "a \"quoted\" word",
        "back\\\"quote",
        "back\\\\\"quote two",
        "\\\\server\\share name\\x",
        "tab\there",
        "plain",
        "\"",
        "\\",
        " ",
        "中文 目录\\驱动",
    };
    configure("exit 0\n");
    std::vector<std::string> arguments = {standin_};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());

    const ChildRun run = runBounded(standin_, arguments);
    ASSERT_FALSE(run.error.has_value()) << run.error->message();
    const std::vector<std::string> received = recordValues(record(), "arg");
    ASSERT_EQ(received.size(), arguments.size());
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        EXPECT_EQ(received[i], arguments[i]) << "argument " << i;
    }
}

TEST_F(ProcessRunnerTest, UtilityCommandLineIsWrittenAsTheRuleSays) {
    // The five elements of an install with a space in the folder name: only
    // that element is quoted, its backslashes stay single.
    configure("exit 0\n");
    const ChildRun run =
        runBounded(standin_, {standin_, "/add-driver", "E:\\Virtio Drivers\\*.inf", "/subdirs", "/install"});
    ASSERT_FALSE(run.error.has_value()) << run.error->message();
    const std::vector<std::string> lines = recordValues(record(), "commandline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], standin_ + " /add-driver \"E:\\Virtio Drivers\\*.inf\" /subdirs /install");
}

TEST_F(ProcessRunnerTest, ProgramIsTheGivenFileNotASearch) {
    // arguments[0] names something else: the file started is still `program`.
    configure("exit 0\n");
    const ChildRun run = runBounded(standin_, {"cmd.exe", "/c", "exit 7"});
    ASSERT_FALSE(run.error.has_value()) << run.error->message();
    ASSERT_TRUE(run.exitCode.has_value());
    EXPECT_EQ(*run.exitCode, 0u);
    EXPECT_EQ(recordValues(record(), "arg"), (std::vector<std::string>{"cmd.exe", "/c", "exit 7"}));
}

TEST_F(ProcessRunnerTest, StandardInputIsTheNullDeviceNotTheParents) {
    // Our own standard input becomes a pipe for the call: a runner that
    // passed it on would show the child a pipe.
    UniqueHandle readEnd;
    UniqueHandle writeEnd;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    ASSERT_TRUE(CreatePipe(readEnd.put(), writeEnd.put(), &inheritable, 0));
    HANDLE savedInput = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, readEnd.get());

    configure("exit 0\n");
    const ChildRun run = runBounded(standin_, {standin_});
    SetStdHandle(STD_INPUT_HANDLE, savedInput);

    ASSERT_FALSE(run.error.has_value()) << run.error->message();
    EXPECT_EQ(recordValues(record(), "stdin"), std::vector<std::string>{"nul"});
}

TEST_F(ProcessRunnerTest, ChildRunsInTheCallersFolderAndEnvironment) {
    // The configuration variable reaching the child shows the environment.
    configure("exit 0\n");
    const ChildRun run = runBounded(standin_, {standin_});
    ASSERT_FALSE(run.error.has_value()) << run.error->message();
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(size, L'\0');
    folder.resize(GetCurrentDirectoryW(size, folder.data()));
    EXPECT_EQ(recordValues(record(), "cwd"), std::vector<std::string>{fromWide(folder)});
}

TEST_F(ProcessRunnerTest, OutputAndErrorArriveTogetherInTheOrderWritten) {
    const std::string gbk = "\xC4\xE3\xBA\xC3\r\n";  // 你好 in code page 936
    configure("out " + hex("first out\n") + "\n" + "err " + hex("then err\n") + "\n" + "out " + hex(gbk) + "\n" +
              "err " + hex(std::string("nul\0byte", 8)) + "\n" + "exit 0\n");
    const ChildRun run = runBounded(standin_, {standin_});
    ASSERT_FALSE(run.error.has_value()) << run.error->message();
    EXPECT_EQ(run.output, "first out\nthen err\n" + gbk + std::string("nul\0byte", 8));
}

TEST_F(ProcessRunnerTest, LargeOutputIsReadWhole) {
    // More than any pipe buffer: the runner must read while the child writes.
    std::string big;
    for (int i = 0; big.size() < 300000; ++i) big += "line " + std::to_string(i) + "\n";
    std::string lines;
    for (std::size_t at = 0; at < big.size(); at += 30000) lines += "out " + hex(big.substr(at, 30000)) + "\n";
    configure(lines + "exit 0\n");
    const ChildRun run = runBounded(standin_, {standin_});
    ASSERT_FALSE(run.error.has_value()) << run.error->message();
    EXPECT_EQ(run.output, big);
}

TEST_F(ProcessRunnerTest, ExitCodeIsKeptAsAnUnsigned32BitValue) {
    const std::uint32_t codes[] = {0, 1, 259, 3010, 0x80000001u, 0xFFFFFFFFu};
    for (const std::uint32_t code : codes) {
        configure("out " + hex("x") + "\nexit " + std::to_string(code) + "\n");
        const ChildRun run = runBounded(standin_, {standin_});
        EXPECT_FALSE(run.error.has_value()) << code << ": " << run.error->message();
        ASSERT_TRUE(run.exitCode.has_value()) << code;
        EXPECT_EQ(*run.exitCode, code);
        EXPECT_EQ(run.output, "x") << code;
    }
}

TEST_F(ProcessRunnerTest, StartFailureReadsForkExecWithTheSystemMessage) {
    const std::string missing = joinPath({folder_, "no such tool.exe"});
    // A program cut off after its headers: the system's loader refuses it.
    // (A file without the image signature would not do under Wine: Wine
    // tries to run such a file as a host program, through a fork and a
    // handshake on a pipe that can hang for good on a loaded machine, a
    // road that Windows does not have.)
    const std::string notAProgram = joinPath({folder_, "cut-off.exe"});
    const std::optional<std::string> program = test::readFile(standin_);
    ASSERT_TRUE(program.has_value() && program->size() > 4096);
    writeFile(notAProgram, program->substr(0, 1024));
    struct Case {
        std::string program;
        DWORD code;
    };
    const Case cases[] = {{missing, ERROR_FILE_NOT_FOUND}, {notAProgram, ERROR_BAD_EXE_FORMAT}};
    for (const Case& c : cases) {
        const ChildRun run = runBounded(c.program, {c.program, "/add-driver"});
        ASSERT_TRUE(run.error.has_value()) << c.program;
        EXPECT_FALSE(run.exitCode.has_value());
        EXPECT_TRUE(run.output.empty());
        const std::string prefix = "fork/exec " + c.program + ": ";
        ASSERT_EQ(run.error->message().substr(0, prefix.size()), prefix);
        // The system's part may differ between systems; the code's text is
        // what the program shows.
        EXPECT_EQ(run.error->message(), prefix + systemMessage(c.code));
    }
}

// A watch that refuses the child, as the console control handler does
// once a stop has been requested, keeping its own handle to the child.
class RefusingWatch final : public ChildWatch {
public:
    bool started(HANDLE process) override {
        DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), child.put(), 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        return false;
    }
    void ended() override { ++ends; }

    UniqueHandle child;
    int ends = 0;
};

// The watch hears of the child once it exists and before it has run, and
// of its end while the handle is still open; a child it refuses is ended
// without having run a single step of its own; a start that fails tells
// it nothing.
TEST_F(ProcessRunnerTest, TheWatchDecidesBeforeTheChildRuns) {
    const std::string mark = joinPath({folder_, "ran.txt"});
    configure("mark " + mark + "\nexit 7\n");

    const ChildRun allowed = runBounded(standin_, {standin_});
    EXPECT_EQ(allowed.exitCode, std::optional<std::uint32_t>(7u));
    EXPECT_FALSE(allowed.stoppedBeforeItRan);
    EXPECT_EQ(watch_.starts, 1);
    EXPECT_EQ(watch_.ends, 1);
    EXPECT_TRUE(watch_.endedWhileOpen);
    EXPECT_TRUE(pathExists(mark));
    test::removeTree(mark);

    RefusingWatch refusing;
    const ChildRun refused = runCaptured(standin_, {standin_}, refusing);
    EXPECT_TRUE(refused.stoppedBeforeItRan);
    EXPECT_FALSE(refused.exitCode.has_value());
    EXPECT_FALSE(refused.error.has_value());
    EXPECT_EQ(refusing.ends, 0);
    ASSERT_TRUE(refusing.child.valid());
    ASSERT_EQ(WaitForSingleObject(refusing.child.get(), 10000), WAIT_OBJECT_0);
    DWORD status = 0;
    GetExitCodeProcess(refusing.child.get(), &status);
    EXPECT_EQ(status, 0xC000013Au);
    EXPECT_FALSE(pathExists(mark));

    test::LetItRun unused;
    const ChildRun missing = runCaptured(joinPath({folder_, "missing.exe"}), {"missing.exe"}, unused);
    EXPECT_TRUE(missing.error.has_value());
    EXPECT_EQ(unused.starts + unused.ends, 0);
}

TEST_F(ProcessRunnerTest, ChildGetsNoneOfTheParentsOtherInheritableHandles) {
    // An inheritable handle of ours, outside the list the runner passes.
    const std::string marker = joinPath({folder_, "inheritable-marker.txt"});
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    UniqueHandle file(CreateFileW(toWide(marker).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    const auto value = reinterpret_cast<std::uintptr_t>(file.get());

    configure("probe " + std::to_string(value) + "\nexit 0\n");
    const ChildRun run = runBounded(standin_, {standin_});
    ASSERT_FALSE(run.error.has_value()) << run.error->message();
    const std::vector<std::string> probes = recordValues(record(), "probe");
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].find("inheritable-marker"), std::string::npos) << probes[0];
}

TEST_F(ProcessRunnerTest, RunsLeaveNoHandleBehind) {
    configure("out " + hex("x") + "\nexit 3\n");
    runBounded(standin_, {standin_});  // first use settles whatever the system caches
    const DWORD before = openHandleCount();
    for (int i = 0; i < 5; ++i) runBounded(standin_, {standin_});
    runBounded(joinPath({folder_, "missing.exe"}), {"missing.exe"});
    // The bounded runs use a detached thread each, whose handle goes only
    // when the thread has ended, a moment after its result is ready (later
    // on a loaded machine): the count is read again until they have.
    DWORD after = openHandleCount();
    for (int tries = 0; after > before + 2 && tries < 50; ++tries) {
        Sleep(100);
        after = openHandleCount();
    }
    // Allow the odd handle the system keeps for itself, never one per run.
    EXPECT_LE(after, before + 2);
}

}  // namespace
}  // namespace qiv::win
