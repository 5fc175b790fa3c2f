// Driver packages in an archive, counted from its central directory alone,
// member by member as the directory is read: nothing of it is kept, so an
// archive of any number of members costs the same memory.
#include "packages/count_zip_infs.hpp"

#include "core/names.hpp"
#include "core/zip_reader.hpp"
#include "win/base/archive_file.hpp"

namespace qiv {

std::int64_t countZipInfs(const std::string& archivePath) {
    std::int64_t count = 0;
    const Status scanned = win::scanZipArchive(archivePath, [&count](const ZipMember& member) {
        if (!isFolderMember(member.name, member.hostSystem, member.externalAttributes) && isInfName(member.name)) {
            ++count;
        }
    });
    // A directory that fails part way counts as none at all.
    return scanned ? count : -1;  // the archive is closed by now, on every way out
}

}  // namespace qiv
