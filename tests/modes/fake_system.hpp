// A stand-in for the operating system, for the run modes: it records what
// the program printed and asked for, and answers from fields a test sets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modes/system.hpp"

namespace qiv::test {

// An extraction folder that records in the calls when it is let go; the
// fake's removeTree stands for its removal.
class RecordedFolder final : public ExtractionFolder {
public:
    RecordedFolder(std::string path, std::vector<std::string>& calls) : path_(std::move(path)), calls_(calls) {}
    ~RecordedFolder() override { calls_.push_back("releaseHold"); }

    const std::string& path() const override { return path_; }
    void remove() override {}

private:
    std::string path_;
    std::vector<std::string>& calls_;
};

class FakeSystem : public System {
public:
    // What the program did, in order.
    std::string out;                 // everything printed to standard output
    std::string err;                 // everything printed to standard error
    std::vector<std::string> calls;  // "setupConsole", "pause", "findInfs ROOT", ...
    // What a Ctrl+C would have done at each call (the last time it was made).
    std::map<std::string, Interrupts> interruptsAt;
    // Every moment set, with the number of calls made before it.
    std::vector<std::pair<std::size_t, Interrupts>> moments;

    // Answers.
    Result<std::string> executable = std::string("C:\\disc\\qiv.exe");
    std::string utility = "C:\\windows\\system32\\pnputil.exe";
    std::uint32_t build = 19045;             // Windows 10 22H2
    std::vector<std::string> existingPaths;  // pathExists is true for these (exact text)
    std::map<std::string, std::vector<std::string>> infsByRoot;
    std::int64_t zipInfCount = 0;
    std::string extractedFolder;                     // handed out as a RecordedFolder when not empty
    ExtractionResult extraction;                     // its count and error are handed out
    std::vector<FolderSecurity> extractionSecurity;  // what each extraction was asked for
    bool admin = true;
    bool relaunchedCopy = false;
    bool relaunchStarts = true;
    ChildRun childRun;
    // A Ctrl+C comes during the first call that begins with this text
    // (none when empty); where it stops the work, the stop is recorded.
    std::string ctrlCDuring;
    // The window closes during the first call that begins with this text
    // (none when empty): where the run has work to undo, the extraction or
    // the utility, the close is a stop.
    std::string closeDuring;
    // A Ctrl+C (or the window's close) comes as the utility starts: after
    // the run's last moment before it, before the utility exists.
    bool ctrlCAsTheUtilityStarts = false;
    Interrupts interrupts = Interrupts::EndTheRun;
    bool stopped = false;

    // The last child run asked for.
    std::string ranProgram;
    std::vector<std::string> ranArguments;

    void record(const std::string& call) {
        calls.push_back(call);
        interruptsAt[call] = interrupts;
        if (!ctrlCDuring.empty() && call.rfind(ctrlCDuring, 0) == 0) {
            ctrlCDuring.clear();
            if (interrupts == Interrupts::StopTheWork) stopped = true;
        }
        if (!closeDuring.empty() && call.rfind(closeDuring, 0) == 0) {
            closeDuring.clear();
            if (interrupts == Interrupts::StopTheWork || interrupts == Interrupts::LeaveToTheUtility) stopped = true;
        }
    }

    void print(std::string_view text) override { out += text; }
    void printError(std::string_view text) override { err += text; }
    void setupConsole() override { record("setupConsole"); }
    void pause() override {
        record("pause");
        out += "<pause>";
    }
    bool handleInterrupts(Interrupts handling) override {
        if (stopped) return false;
        interrupts = handling;
        moments.emplace_back(calls.size(), handling);
        return true;
    }
    bool stopRequested() override { return stopped; }
    Result<std::string> executablePath() override { return executable; }
    std::string utilityPath() override { return utility; }
    std::uint32_t windowsBuild() override { return build; }
    bool pathExists(const std::string& path) override {
        record("pathExists " + path);
        for (const auto& existing : existingPaths) {
            if (existing == path) return true;
        }
        return false;
    }
    std::vector<std::string> findInfs(const std::string& root) override {
        record("findInfs " + root);
        auto found = infsByRoot.find(root);
        return found == infsByRoot.end() ? std::vector<std::string>{} : found->second;
    }
    std::int64_t countZipInfs(const std::string& archivePath) override {
        record("countZipInfs " + archivePath);
        return zipInfCount;
    }
    ExtractionResult extractDriversZip(const std::string& archivePath, FolderSecurity security) override {
        record("extractDriversZip " + archivePath);
        extractionSecurity.push_back(security);
        ExtractionResult result;
        result.filesWritten = extraction.filesWritten;
        result.error = extraction.error;
        if (!extractedFolder.empty()) result.folder = std::make_unique<RecordedFolder>(extractedFolder, calls);
        return result;
    }
    void removeTree(std::unique_ptr<ExtractionFolder> folder) override {
        const std::string path = folder->path();
        folder.reset();
        record("removeTree " + path);
    }
    bool isAdmin() override {
        record("isAdmin");
        return admin;
    }
    bool isRelaunchedCopy() override { return relaunchedCopy; }
    bool relaunchElevated(const std::string& executablePath) override {
        record("relaunchElevated " + executablePath);
        return relaunchStarts;
    }
    // As the real runner does: the utility's moment begins once it exists,
    // and a stop requested before that ends it unrun.
    ChildRun runCaptured(const std::string& program, const std::vector<std::string>& arguments) override {
        if (ctrlCAsTheUtilityStarts && interrupts == Interrupts::StopTheWork) stopped = true;
        if (!handleInterrupts(Interrupts::LeaveToTheUtility)) {
            record("utility ended unrun");
            ChildRun unrun;
            unrun.stoppedBeforeItRan = true;
            return unrun;
        }
        record("runCaptured " + program);
        ranProgram = program;
        ranArguments = arguments;
        return childRun;
    }
};

// How many of the calls begin with `prefix`.
inline int countCalls(const FakeSystem& system, const std::string& prefix) {
    return static_cast<int>(std::count_if(system.calls.begin(), system.calls.end(),
                                          [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
}

}  // namespace qiv::test
