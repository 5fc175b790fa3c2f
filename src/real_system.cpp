// The operating system as the run modes see it.
#include "real_system.hpp"

#include "packages/count_zip_infs.hpp"
#include "packages/extract.hpp"
#include "packages/find_infs.hpp"
#include "win/base/console_modes.hpp"
#include "win/base/file_system.hpp"
#include "win/base/late_bind.hpp"
#include "win/base/standard_output.hpp"
#include "win/base/windows.hpp"
#include "win/console/console.hpp"
#include "win/console/console_control.hpp"
#include "win/process/privileges.hpp"
#include "win/process/process.hpp"
#include "win/process/process_info.hpp"

namespace qiv {
namespace {

// The utility's life, told to the console control handler: its start is
// the utility's moment, and a close of the window ends it.
class UtilityWatch final : public win::ChildWatch {
public:
    bool started(HANDLE process) override { return win::utilityStarted(process); }
    void ended() override { win::utilityEnded(); }
};

// Stateless: every call goes straight to the system.
class RealSystem final : public System {
public:
    void print(std::string_view text) override { win::writeOut(text); }
    void printError(std::string_view text) override { win::writeErr(text); }
    void setupConsole() override { win::setupConsole(); }
    void pause() override { win::pause(); }
    bool handleInterrupts(Interrupts handling) override { return win::handleInterrupts(handling); }
    bool stopRequested() override { return win::stopRequested(); }

    Result<std::string> executablePath() override { return win::executablePath(); }
    std::string utilityPath() override { return win::utilityPath(); }
    std::uint32_t windowsBuild() override { return win::windowsBuild(); }

    bool pathExists(const std::string& path) override { return win::pathExists(path); }
    std::vector<std::string> findInfs(const std::string& root) override { return qiv::findInfs(root); }
    std::int64_t countZipInfs(const std::string& archivePath) override { return qiv::countZipInfs(archivePath); }
    ExtractionResult extractDriversZip(const std::string& archivePath, FolderSecurity security) override {
        return qiv::extractDriversZip(archivePath, security, [] { return win::stopRequested(); });
    }
    void removeTree(std::unique_ptr<ExtractionFolder> folder) override { folder->remove(); }

    bool isAdmin() override { return win::isAdmin(); }
    bool isRelaunchedCopy() override { return win::isRelaunchedCopy(); }
    bool relaunchElevated(const std::string& executablePath) override {
        // Inherited only by a copy that the prompt starts without elevation
        // (an elevated copy gets a fresh environment): that copy must not
        // ask again.
        win::setRelaunchMarker();
        // This copy runs no utility, and a copy that shares the console
        // must find the code page as it was before this one changed it.
        win::restoreConsole();
        return win::relaunchElevated(executablePath);
    }

    ChildRun runCaptured(const std::string& program, const std::vector<std::string>& arguments) override {
        UtilityWatch watch;
        return win::runCaptured(program, arguments, watch);
    }
};

}  // namespace

System& realSystem() {
    static RealSystem system;
    return system;
}

void restrictLibrarySearch() {
    // Windows 7 has the function only with an update.
    const auto setDefault = win::late::SetDefaultDllDirectories.find();
    if (setDefault != nullptr) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace qiv
