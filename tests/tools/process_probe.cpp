// Reports how it was started, for the tests only: whether it runs
// elevated (by the program's own check), its raw command line and its
// current folder, written to the file named by QIV_PROBE_REPORT:
//   admin 0|1
//   handles-left N   handles more after ten further checks than before
//   commandline TEXT
//   cwd TEXT
//   parent PID       the parent's process id as the program reads it
//   relaunched 0|1   whether the program takes this process for a relaunched copy
// Exit code 10 when elevated, 11 when not.
#include <cstdint>
#include <string>

#include "support/environment.hpp"
#include "support/programs.hpp"
#include "support/tool_start.hpp"
#include "win/base/handle.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/process/privileges.hpp"
#include "win/process/process_info.hpp"

namespace {

using qiv::win::fromWide;

using qiv::test::currentFolder;
using qiv::test::openHandleCount;

}  // namespace

int main() {
    const bool admin = qiv::win::isAdmin();
    const DWORD before = openHandleCount();
    for (int i = 0; i < 10; ++i) qiv::win::isAdmin();
    const DWORD after = openHandleCount();
    const std::string text = std::string("admin ") + (admin ? "1" : "0") + "\n" + "handles-left " +
                             std::to_string(static_cast<long>(after) - static_cast<long>(before)) + "\n" +
                             "commandline " + fromWide(GetCommandLineW()) + "\n" + "cwd " + currentFolder() + "\n" +
                             "parent " + std::to_string(qiv::win::parentProcessId().value_or(0)) + "\n" +
                             "relaunched " + (qiv::win::isRelaunchedCopy() ? "1" : "0") + "\n";
    const std::wstring reportPath = qiv::win::toWide(qiv::test::environmentValue("QIV_PROBE_REPORT"));
    if (!reportPath.empty()) {
        // Written under another name first, so a reader never sees half of it.
        const std::wstring partial = reportPath + L".partial";
        {
            qiv::win::UniqueHandle file(
                CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            DWORD wrote = 0;
            if (file) WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
        }
        MoveFileExW(partial.c_str(), reportPath.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    return admin ? 10 : 11;
}
