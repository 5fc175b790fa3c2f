// Holds a file or a folder open the way a virus scanner may, for the tests
// only: for reading, shared for reading and writing but not for deleting,
// so that nobody can delete it meanwhile.
//   file_holder FILE READY RELEASE
// Opens FILE, then writes the file READY, then waits until the file
// RELEASE exists (a minute at most), then closes FILE and ends.
#include <string>

#include "support/files.hpp"
#include "win/base/handle.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

int main(int argc, char** argv) {
    if (argc != 4) return 64;
    qiv::win::UniqueHandle held(CreateFileW(qiv::win::toWide(argv[1]).c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!held) return 1;
    qiv::test::writeFile(argv[2], "held\n");
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (!qiv::test::exists(argv[3]) && GetTickCount64() < deadline) Sleep(10);
    return 0;
}
