// A stand-in for the operating system, for the run modes: it records what
// the program printed and asked for, and answers from fields a test sets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modes/system.hpp"

namespace qiv::test {

// A hold that records in the calls when it is let go.
class RecordedHold final : public FolderHold {
public:
    explicit RecordedHold(std::vector<std::string>& calls) : calls_(calls) {}
    ~RecordedHold() override { calls_.push_back("releaseHold"); }

private:
    std::vector<std::string>& calls_;
};

class FakeSystem : public System {
public:
    // What the program did, in order.
    std::string out;                 // everything printed to standard output
    std::string err;                 // everything printed to standard error
    std::vector<std::string> calls;  // "setupConsole", "pause", "findInfs ROOT", ...

    // Answers.
    Result<std::string> executable = std::string("C:\\disc\\qiv.exe");
    std::string utility = "C:\\windows\\system32\\pnputil.exe";
    std::vector<std::string> existingPaths;  // pathExists is true for these (exact text)
    std::map<std::string, std::vector<std::string>> infsByRoot;
    std::int64_t zipInfCount = 0;
    ExtractionResult extraction;  // handed out with a RecordedHold when it names a folder
    std::vector<FolderSecurity> extractionSecurity;  // what each extraction was asked for
    bool admin = true;
    bool relaunchedCopy = false;
    bool relaunchStarts = true;
    ChildRun childRun;

    // The last child run asked for.
    std::string ranProgram;
    std::vector<std::string> ranArguments;

    void print(std::string_view text) override { out += text; }
    void printError(std::string_view text) override { err += text; }
    void setupConsole() override { calls.push_back("setupConsole"); }
    void pause() override {
        calls.push_back("pause");
        out += "<pause>";
    }
    Result<std::string> executablePath() override { return executable; }
    std::string utilityPath() override { return utility; }
    bool pathExists(const std::string& path) override {
        calls.push_back("pathExists " + path);
        for (const auto& existing : existingPaths) {
            if (existing == path) return true;
        }
        return false;
    }
    std::vector<std::string> findInfs(const std::string& root) override {
        calls.push_back("findInfs " + root);
        auto found = infsByRoot.find(root);
        return found == infsByRoot.end() ? std::vector<std::string>{} : found->second;
    }
    std::int64_t countZipInfs(const std::string& archivePath) override {
        calls.push_back("countZipInfs " + archivePath);
        return zipInfCount;
    }
    ExtractionResult extractDriversZip(const std::string& archivePath, FolderSecurity security) override {
        calls.push_back("extractDriversZip " + archivePath);
        extractionSecurity.push_back(security);
        ExtractionResult result;
        result.temporaryFolder = extraction.temporaryFolder;
        result.filesWritten = extraction.filesWritten;
        result.error = extraction.error;
        if (!result.temporaryFolder.empty()) result.hold = std::make_unique<RecordedHold>(calls);
        return result;
    }
    void removeTree(const std::string& path, std::unique_ptr<FolderHold> hold) override {
        hold.reset();
        calls.push_back("removeTree " + path);
    }
    bool isAdmin() override {
        calls.push_back("isAdmin");
        return admin;
    }
    bool isRelaunchedCopy() override { return relaunchedCopy; }
    bool relaunchElevated(const std::string& executablePath) override {
        calls.push_back("relaunchElevated " + executablePath);
        return relaunchStarts;
    }
    ChildRun runCaptured(const std::string& program, const std::vector<std::string>& arguments) override {
        calls.push_back("runCaptured " + program);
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
