// Fixture folders and files made by path, for the tests alone: the program
// makes everything below its extraction folder by handle (FolderWriter).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "win/base/handle.hpp"
#include "win/extraction_folder/guarded_folder.hpp"

namespace qiv::test {

// Creates a folder and every missing parent ("mkdir PATH: MESSAGE").
Status makeFoldersByPath(std::string_view path);

// Creates or truncates a file for writing, shared with no one while it is
// open ("open PATH: MESSAGE").
Result<win::UniqueHandle> createFileByPath(std::string_view path);

// The pieces of a path below a folder, split at '\\' and '/', joined by
// '\\' as the folder writer takes a member's ("a\\b/c" gives a\\b\\c).
std::string piecesOf(std::string_view relative);

// Holds the existing folder at `path` as the program holds the folder it
// made, checked against the name it should have: its parent's, links
// followed, and its own last piece ("mkdir PATH: MESSAGE" when it is not a
// real folder in its place).
Result<std::unique_ptr<win::GuardedFolder>> holdFolder(const std::string& path);

}  // namespace qiv::test
