// What the run modes decide and keep about the extraction folder, in
// portable terms: who may change it, and a hold that keeps it in place.
#pragma once

namespace qiv {

// The security the extraction folder is created with.
enum class FolderSecurity {
    // The system's default for a new folder in the user's temporary
    // folder: the user may change it (extract only leaves it to the user).
    SystemDefault,
    // Full control for SYSTEM and the Administrators group only, inherited
    // by everything below, nothing inherited from above (the install run,
    // whose folder the elevated utility consumes).
    AdministratorsOnly,
};

// Keeps a folder from being renamed or deleted by anyone while the program
// uses it; listing and reading it stay possible. Destroying the hold lets
// go of the folder.
class FolderHold {
public:
    FolderHold() = default;
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;
    virtual ~FolderHold() = default;
};

}  // namespace qiv
