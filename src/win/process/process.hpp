// Running a child process with its output captured.
#pragma once

#include <string>
#include <vector>

#include "core/child_run.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {

// Told of the child's life by runCaptured, on the runner's thread.
class ChildWatch {
public:
    // The child exists, suspended, and has not run. True lets it run;
    // false ends it as it is (the run has been asked to stop meanwhile).
    virtual bool started(HANDLE process) = 0;
    // After a true `started`: the child has ended, or could not be let
    // run; its handle is closed once this returns.
    virtual void ended() = 0;

protected:
    ~ChildWatch() = default;
};

// Starts `program` (no search along PATH) with the command line built
// from `arguments` (arguments[0] is the program's name as given), standard
// input from NUL, standard output and error on one pipe, only those
// handles inherited, the caller's environment, folder and console.
// Started suspended: `watch` decides whether it runs (see ChildWatch), so
// that nothing of it has run when the answer is no (the run then says
// stoppedBeforeItRan). Waits without a time limit and reads the pipe until
// it closes.
ChildRun runCaptured(const std::string& program, const std::vector<std::string>& arguments, ChildWatch& watch);

}  // namespace qiv::win
