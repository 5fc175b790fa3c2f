// The program's own removal of a folder tree, as the install run calls it
// on its extraction folder, for bench/run to time against the floor
// (floor_remove.exe). The record the removal checks the folder against is
// the name the folder's handle gives, as when the program makes it.
//
//   remove_tree.exe FOLDER
#include <string>

#include "win/base/file_system.hpp"
#include "win/base/handle.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"
#include "win/extraction_folder/folder_calls.hpp"
#include "win/extraction_folder/tree_removal.hpp"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const std::string path = qiv::win::fromWide(argv[1]);
    std::wstring record;
    {
        const qiv::win::UniqueHandle folder(CreateFileW(qiv::win::extendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                                        qiv::win::kShareAll, nullptr, OPEN_EXISTING,
                                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!folder || qiv::win::systemNameQuery(folder.get(), record) != ERROR_SUCCESS) return 1;
    }
    return qiv::win::removeTree(path, record) == qiv::win::TreeRemoval::complete ? 0 : 1;
}
