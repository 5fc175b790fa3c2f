// Extraction of drivers.zip into a fresh temporary folder. Member names are
// checked, never repaired; every member is written at its pieces below
// the folder, each opened by handle in the one above it, so nothing lands
// outside the folder.
#include "packages/extract.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/held_folders.hpp"
#include "core/member_name.hpp"
#include "core/messages.hpp"
#include "core/names.hpp"
#include "core/zip_reader.hpp"
#include "win/base/archive_file.hpp"
#include "win/base/file_system.hpp"
#include "win/extraction_folder/extraction_parent.hpp"
#include "win/extraction_folder/guarded_folder.hpp"
#include "win/extraction_folder/temp_dir.hpp"
#include "win/extraction_folder/tree_removal.hpp"

namespace qiv {
namespace {

constexpr const char* kTempPrefix = "qiv-virtio-";
constexpr std::size_t kCopyBufferSize = 256 * 1024;

bool isFolder(const ZipMember& member) {
    return isFolderMember(member.name, member.hostSystem, member.externalAttributes);
}

// The folder each member is written in (a folder member: the folder it
// makes), member by member in the order they are written, so that the
// writer can tell which of its held folders is needed furthest ahead: its
// pieces joined, none for the root (which is never let go of).
FolderNeeds folderNeeds(const std::vector<ZipMember>& members) {
    return FolderNeeds(members.size(), [&](std::size_t index) {
        std::string folder;
        std::optional<std::vector<std::string>> pieces = memberPiecesToWrite(members[index].name);
        if (!pieces) return folder;
        if (!isFolder(members[index]) && !pieces->empty()) pieces->pop_back();
        for (const std::string& piece : *pieces) {
            if (!folder.empty()) folder += '\\';
            folder += piece;
        }
        return folder;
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

// Writes one file member at `file` below the root; the member's stream is
// closed before the file.
Status extractFile(ZipArchive& archive, std::size_t index, std::span<const std::string> file, win::FolderWriter& writer,
                   Copying& copying) {
    Status folder = writer.makeFolderOf(file);
    if (!folder) return folder;
    Result<ZipMemberStream> opened = archive.openMember(index);
    if (!opened) return opened.error();
    std::optional<ZipMemberStream> stream(std::move(*opened));
    Result<win::UniqueHandle> created = writer.createFile(file);
    if (!created) return created.error();  // the stream closes on the way out
    Status copied = copyMember(*stream, *created, writer.pathOf(file), copying);
    stream.reset();
    created->reset();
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
    win::FolderWriter writer(*guarded, folderNeeds(members));
    Copying copying{std::vector<std::uint8_t>(kCopyBufferSize), stopRequested};
    for (std::size_t index = 0; index < members.size(); ++index) {
        if (copying.shouldStop()) {
            result.error = Error(kStopped);
            break;
        }
        const ZipMember& member = members[index];
        const std::optional<std::vector<std::string>> pieces = memberPiecesToWrite(member.name);
        if (!pieces) continue;
        writer.startStep(index);
        const bool folderMember = isFolder(member);
        Status done = folderMember ? writer.makeFolders(*pieces) : extractFile(zip, index, *pieces, writer, copying);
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
