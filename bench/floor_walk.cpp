// The floor of the dry run on a plain tree: a bare FindFirstFileExW walk
// that lists the .inf files under a folder.
//
//   floor_walk.exe FOLDER
#include "floor_walk.hpp"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        DWORD written = 0;
        const char usage[] = "usage: floor_walk.exe FOLDER\n";
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), usage, sizeof usage - 1, &written, nullptr);
        return 2;
    }
    floorbench::printListing(floorbench::walkInfs(floorbench::extendedFullPath(argv[1])));
    return 0;
}
