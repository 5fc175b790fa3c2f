// Extraction of drivers.zip into a fresh temporary folder. Member names are
// checked, never repaired; every target is built by the program's own
// lexical join, so nothing lands outside the folder.
#include "packages/extract.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/folder_needs.hpp"
#include "core/member_name.hpp"
#include "core/messages.hpp"
#include "core/names.hpp"
#include "core/path_text.hpp"
#include "core/zip_reader.hpp"
#include "win/archive_file.hpp"
#include "win/extraction_parent.hpp"
#include "win/file_system.hpp"
#include "win/guarded_folder.hpp"
#include "win/temp_dir.hpp"
#include "win/tree_removal.hpp"

namespace qiv {
namespace {

constexpr const char* kTempPrefix = "qiv-virtio-";
constexpr std::size_t kCopyBufferSize = 256 * 1024;

// The target of a member under its written name: '/' becomes '\', "."
// pieces go.
std::string targetPath(const std::string& folder, std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return joinPath({folder, name});
}

// The target of a member that is written, or none for a member skipped.
std::optional<std::string> memberTarget(const ZipMember& member, const std::string& folder) {
    std::optional<std::string> name = memberNameToWrite(member.name);
    if (!name) return std::nullopt;
    return targetPath(folder, std::move(*name));
}

bool isFolder(const ZipMember& member) {
    return isFolderMember(member.name, member.hostSystem, member.externalAttributes);
}

// The folder each member is written in (a folder member: the folder it
// makes), member by member in the order they are written, so that the
// writer can tell which of its held folders is needed furthest ahead.
FolderNeeds folderNeeds(const std::vector<ZipMember>& members, const std::string& folder) {
    return FolderNeeds(members.size(), [&](std::size_t index) {
        std::optional<std::string> target = memberTarget(members[index], folder);
        if (!target) return std::string();
        return isFolder(members[index]) ? std::move(*target) : directoryPart(*target);
    });
}

// Never shown: the run that asked for the stop ends without a word.
constexpr const char* kStopped = "extraction stopped";

// What the copies of all members share: one buffer, and the question
// whether to stop, asked between members and between a member's pieces.
struct Copying {
    std::vector<std::uint8_t> buffer;
    const StopRequested& stopRequested;

    bool shouldStop() const { return stopRequested && stopRequested(); }
};

Status copyMember(ZipMemberStream& stream, const win::UniqueHandle& file, const std::string& path, Copying& copying) {
    while (true) {
        if (copying.shouldStop()) return Error(kStopped);
        Result<std::size_t> got = stream.read(copying.buffer);
        if (!got) return got.error();
        if (*got == 0) return Status::success();
        Status written = win::writeAll(file, path, copying.buffer.data(), *got);
        if (!written) return written;
    }
}

// Writes one file member; the member's stream is closed before the file.
Status extractFile(ZipArchive& archive, std::size_t index, const std::string& target, win::FolderWriter& writer,
                   Copying& copying) {
    Status parent = writer.makeFolders(directoryPart(target));
    if (!parent) return parent;
    Result<ZipMemberStream> opened = archive.openMember(index);
    if (!opened) return opened.error();
    std::optional<ZipMemberStream> stream(std::move(*opened));
    Result<win::UniqueHandle> file = writer.createFile(target);
    if (!file) return file.error();  // the stream closes on the way out
    Status copied = copyMember(*stream, *file, target, copying);
    stream.reset();
    file->reset();
    return copied;
}

// In the temporary folder, or where the folder's security needs it to be.
Result<std::unique_ptr<win::GuardedFolder>> makeFolder(FolderSecurity security) {
    Result<std::string> parent = win::extractionParentFolder(security);
    if (!parent) return parent.error();
    return win::makeExtractionFolder(*parent, kTempPrefix, security);
}

}  // namespace

ExtractionResult extractDriversZip(const std::string& archivePath, FolderSecurity security,
                                   const StopRequested& stopRequested) {
    ExtractionResult result;
    Result<std::unique_ptr<win::GuardedFolder>> made = makeFolder(security);
    if (!made) {
        result.error = Error::wrap(messages::kTempFolderFailed, made.error());
        return result;
    }
    std::unique_ptr<win::GuardedFolder> guarded = std::move(*made);
    const std::string folder = guarded->path();
    Result<ZipArchive> archive = win::openZipArchive(archivePath);
    if (!archive) {
        win::removeExtractionFolder(std::move(guarded));
        result.error = Error::wrap(messages::kOpenArchiveFailed, archive.error());
        return result;
    }
    result.temporaryFolder = folder;
    ZipArchive& zip = *archive;
    const std::vector<ZipMember>& members = zip.members();
    win::FolderWriter writer(*guarded, folderNeeds(members, folder));
    Copying copying{std::vector<std::uint8_t>(kCopyBufferSize), stopRequested};
    for (std::size_t index = 0; index < members.size(); ++index) {
        if (copying.shouldStop()) {
            result.error = Error(kStopped);
            break;
        }
        const ZipMember& member = members[index];
        const std::optional<std::string> target = memberTarget(member, folder);
        if (!target) continue;
        writer.startStep(index);
        const bool folderMember = isFolder(member);
        Status done = folderMember ? writer.makeFolders(*target) : extractFile(zip, index, *target, writer, copying);
        if (!done) {
            result.error = done.error();
            break;
        }
        if (!folderMember) ++result.filesWritten;
    }
    result.hold = std::move(guarded);  // the writer's folders close here, the hold stays
    return result;                     // the archive closes here, on every way out
}

}  // namespace qiv
