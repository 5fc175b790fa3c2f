// Everything the run modes need of the operating system, behind one
// narrow interface: the real one for the program, substitutes in tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/child_run.hpp"
#include "core/extraction_result.hpp"
#include "core/interrupts.hpp"
#include "core/result.hpp"

namespace qiv {

class System {
public:
    virtual ~System() = default;

    // Output (standard output, standard error) and the console.
    virtual void print(std::string_view text) = 0;
    virtual void printError(std::string_view text) = 0;
    virtual void setupConsole() = 0;
    virtual void pause() = 0;

    // Ctrl+C and Ctrl+Break: what they do from now on. False, with nothing
    // changed, once one has asked the work in hand to stop.
    virtual bool handleInterrupts(Interrupts handling) = 0;
    // True once one has asked the work in hand to stop; the extraction
    // then stops at its next step.
    virtual bool stopRequested() = 0;

    // The running process.
    virtual Result<std::string> executablePath() = 0;
    virtual std::string utilityPath() = 0;
    // The build number of the running Windows (0 when unknown).
    virtual std::uint32_t windowsBuild() = 0;

    // Files and packages.
    virtual bool pathExists(const std::string& path) = 0;
    virtual std::vector<std::string> findInfs(const std::string& root) = 0;
    virtual std::int64_t countZipInfs(const std::string& archivePath) = 0;
    // The result's folder is held until it is removed or let go of.
    virtual ExtractionResult extractDriversZip(const std::string& archivePath, FolderSecurity security) = 0;
    // Removes `folder` with everything in it (its own remove); best effort.
    virtual void removeTree(std::unique_ptr<ExtractionFolder> folder) = 0;

    // Privileges. The marker tells a relaunched copy from the first one.
    virtual bool isAdmin() = 0;
    virtual bool isRelaunchedCopy() = 0;
    virtual bool relaunchElevated(const std::string& executablePath) = 0;

    // The utility. Its start is the utility's moment: Ctrl+C becomes
    // Interrupts::LeaveToTheUtility once the utility exists, and a stop
    // requested before that ends it before it runs (stoppedBeforeItRan).
    virtual ChildRun runCaptured(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

}  // namespace qiv
