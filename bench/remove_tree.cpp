// The program's own removal of a folder tree, as the install run calls it
// on its extraction folder, for bench/run to time against the floor
// (floor_remove.exe).
//
//   remove_tree.exe FOLDER
#include "win/file_system.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    qiv::win::removeTree(qiv::win::fromWide(argv[1]));
    return 0;
}
