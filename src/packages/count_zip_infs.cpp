// Driver packages in an archive, counted from its central directory alone.
#include "packages/count_zip_infs.hpp"

#include "core/names.hpp"
#include "core/zip_reader.hpp"
#include "win/archive_file.hpp"

namespace qiv {

std::int64_t countZipInfs(const std::string& archivePath) {
    Result<ZipArchive> archive = win::openZipArchive(archivePath);
    if (!archive) return -1;
    std::int64_t count = 0;
    for (const ZipMember& member : archive->members()) {
        if (isFolderMember(member.name, member.hostSystem, member.externalAttributes)) continue;
        if (isInfName(member.name)) ++count;
    }
    return count;  // the archive closes as it goes out of scope
}

}  // namespace qiv
