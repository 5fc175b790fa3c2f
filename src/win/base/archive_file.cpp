// The archive file. Under Wine a read at an offset given in an OVERLAPPED
// structure is a round trip to the server (30 µs for 64 KiB against 9 µs at
// the file pointer), so the file is read at its pointer, through the
// core's read-ahead source, which moves the pointer only when a read does
// not continue the last one.
#include "win/base/archive_file.hpp"

#include <algorithm>
#include <string>

#include "core/read_ahead_source.hpp"
#include "core/zip_directory.hpp"
#include "win/base/file_system.hpp"
#include "win/base/handle.hpp"
#include "win/base/system_error.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {
namespace {

// Keeps every single read within ReadFile's 32-bit count.
constexpr std::size_t kMaxReadChunk = std::size_t{1} << 30;

class ArchiveFile final : public SequentialFile {
public:
    ArchiveFile(UniqueHandle file, std::string path, std::uint64_t size)
        : file_(std::move(file)), path_(std::move(path)), size_(size) {}

    std::uint64_t size() const override { return size_; }

    // The read-ahead source calls this only when a read does not continue
    // the last one; it never seeks beyond the end of the file.
    Status seek(std::uint64_t offset) override {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(file_.get(), to, nullptr, FILE_BEGIN)) return lastError("read", path_);
        return Status::success();
    }

    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        std::size_t done = 0;
        while (done < buffer.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min(buffer.size() - done, kMaxReadChunk));
            DWORD got = 0;
            if (!ReadFile(file_.get(), buffer.data() + done, chunk, &got, nullptr)) {
                const DWORD code = GetLastError();
                if (code == ERROR_HANDLE_EOF) break;
                return osError("read", path_, code);
            }
            if (got == 0) break;  // the end of the file
            done += got;
        }
        return done;
    }

private:
    UniqueHandle file_;
    std::string path_;
    std::uint64_t size_;
};

}  // namespace

Result<std::unique_ptr<SequentialFile>> openArchiveFile(std::string_view path) {
    const std::wstring target = extendedPath(path);
    if (namesNothing(target)) return osError("open", path, ERROR_INVALID_NAME);
    // Sequential scan: a hint to the cache of how the reader goes through
    // the archive (front to back, with few seeks).
    UniqueHandle file(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return lastError("open", path);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size)) return lastError("read", path);
    std::unique_ptr<SequentialFile> opened =
        std::make_unique<ArchiveFile>(std::move(file), std::string(path), static_cast<std::uint64_t>(size.QuadPart));
    return opened;
}

Result<ZipArchive> openZipArchive(std::string_view path) {
    Result<std::unique_ptr<SequentialFile>> file = openArchiveFile(path);
    if (!file) return file.error();
    return ZipArchive::open(readAheadSource(std::move(*file)));
}

Status scanZipArchive(std::string_view path, const std::function<void(const ZipMember&)>& visit) {
    Result<std::unique_ptr<SequentialFile>> file = openArchiveFile(path);
    if (!file) return file.error();
    const std::unique_ptr<ZipSource> source = readAheadSource(std::move(*file));
    return scanZipDirectory(*source, visit);
}

}  // namespace qiv::win
