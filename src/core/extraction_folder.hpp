// What the run modes decide and keep about the extraction folder, in
// portable terms: who may change it, and its owner while it is used.
#pragma once

#include <string>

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

// The extraction folder, held: the one owner of its life, from the moment
// extraction makes it until the run mode removes it or lets go of it.
// While it lives nobody can rename or delete the folder (listing and
// reading it stay possible), and its path names it as the system resolves
// it from the held handle, with every link above it resolved; it was
// checked, when the folder was made and again when the extraction was
// done, to open to this very folder. So the
// path is the one to hand the utility, to walk and to show. Destroying
// the owner lets go of the folder and leaves it on disk.
class ExtractionFolder {
public:
    ExtractionFolder() = default;
    ExtractionFolder(const ExtractionFolder&) = delete;
    ExtractionFolder& operator=(const ExtractionFolder&) = delete;
    virtual ~ExtractionFolder() = default;

    // Valid for the owner's whole life, also after remove().
    virtual const std::string& path() const = 0;

    // Lets go of the folder, then removes it with everything in it, by
    // handle from the path and the record kept when it was made; best
    // effort. Once only: afterwards the owner holds nothing.
    virtual void remove() = 0;
};

}  // namespace qiv
