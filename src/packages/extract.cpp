// Extraction of drivers.zip into a fresh temporary folder. Member names are
// checked, never repaired; every member is written at its pieces below
// the folder, each opened by handle in the one above it, so nothing lands
// outside the folder.
#include "packages/extract.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/extraction_plan.hpp"
#include "core/messages.hpp"
#include "core/zip_reader.hpp"
#include "win/base/archive_file.hpp"
#include "win/base/file_system.hpp"
#include "win/base/system_error.hpp"
#include "win/extraction_folder/extraction_parent.hpp"
#include "win/extraction_folder/guarded_folder.hpp"
#include "win/extraction_folder/temp_dir.hpp"

namespace qiv {
namespace {

constexpr const char* kTempPrefix = "qiv-virtio-";
constexpr std::size_t kCopyBufferSize = 256 * 1024;

// Never shown: the run that asked for the stop ends without a word.
constexpr const char* kStopped = "extraction stopped";

// What the copies of all members share: one buffer, and the question
// whether to stop, asked between members and between a member's pieces.
struct Copying {
    std::vector<std::uint8_t> buffer;
    const StopRequested& stopRequested;

    bool shouldStop() const { return stopRequested && stopRequested(); }
};

// The member's data into `file`, the file at `pieces`, named by the writer
// only in an error.
Status copyMember(ZipMemberStream& stream, const win::UniqueHandle& file, const win::FolderWriter& writer,
                  std::string_view pieces, Copying& copying) {
    while (true) {
        if (copying.shouldStop()) return Error(kStopped);
        Result<std::size_t> got = stream.read(copying.buffer);
        if (!got) return got.error();
        if (*got == 0) return Status::success();
        const DWORD code = win::writeAllBytes(file, copying.buffer.data(), *got);
        if (code != ERROR_SUCCESS) return win::osError("write", writer.pathOf(pieces), code);
    }
}

// Writes one file member at `file` below the root; the member's stream is
// closed before the file.
Status extractFile(ZipArchive& archive, std::size_t index, std::string_view file, win::FolderWriter& writer,
                   Copying& copying) {
    Status folder = writer.makeFolderOf(file);
    if (!folder) return folder;
    Result<ZipMemberStream> opened = archive.openMember(index);
    if (!opened) return opened.error();
    std::optional<ZipMemberStream> stream(std::move(*opened));
    Result<win::UniqueHandle> created = writer.createFile(file);
    if (!created) return created.error();  // the stream closes on the way out
    Status copied = copyMember(*stream, *created, writer, file, copying);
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

// Writes the members as `plan` says, up to its end or the first failure;
// the number of files written.
std::int64_t writeMembers(ZipArchive& zip, const ExtractionPlan& plan, win::FolderWriter& writer, Copying& copying,
                          std::optional<Error>& error) {
    std::int64_t files = 0;
    const std::vector<PlannedMember>& members = plan.members;
    for (std::size_t index = 0; index < members.size(); ++index) {
        if (copying.shouldStop()) {
            error = Error(kStopped);
            break;
        }
        const PlannedMember& member = members[index];
        if (member.step == MemberStep::Skip) continue;
        writer.startStep(index);
        const bool folder = member.step == MemberStep::MakeFolder;
        Status done = folder ? writer.makeFolders(member.pieces)
                             : extractFile(zip, index, member.pieces, writer, copying);
        if (!done) {
            error = done.error();
            break;
        }
        if (!folder) ++files;
    }
    return files;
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
    std::unique_ptr<win::GuardedFolder> folder = std::move(*made);
    Result<ZipArchive> archive = win::openZipArchive(archivePath);
    if (!archive) {
        folder->remove();
        result.error = Error::wrap(messages::kOpenArchiveFailed, archive.error());
        return result;
    }
    std::optional<ExtractionPlan> plan = planExtraction(archive->members(), folder->roomBelowRoot(), stopRequested);
    if (!plan) {
        result.error = Error(kStopped);
    } else {
        win::FolderWriter writer = folder->writer(std::move(plan->needs));
        Copying copying{std::vector<std::uint8_t>(kCopyBufferSize), stopRequested};
        result.filesWritten = writeMembers(*archive, *plan, writer, copying, result.error);
    }  // the writer's folders close here, the folder's own hold stays
    // Last, the path that the folder is handed on by: still its own.
    if (!result.error) {
        Status named = folder->checkPath();
        if (!named) result.error = named.error();
    }
    result.folder = std::move(folder);
    return result;  // the archive closes here, on every way out
}

}  // namespace qiv
