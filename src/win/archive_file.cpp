// The archive file, read at offsets.
#include "win/archive_file.hpp"

#include <algorithm>
#include <string>

#include "win/file_system.hpp"
#include "win/handle.hpp"
#include "win/system_error.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

class ArchiveFile final : public ZipSource {
public:
    ArchiveFile(UniqueHandle file, std::string path, std::uint64_t size)
        : file_(std::move(file)), path_(std::move(path)), size_(size) {}

    std::uint64_t size() const override { return size_; }

    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        std::size_t done = 0;
        while (done < buffer.size()) {
            const std::uint64_t at = offset + done;
            OVERLAPPED position{};
            position.Offset = static_cast<DWORD>(at);
            position.OffsetHigh = static_cast<DWORD>(at >> 32);
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, 1u << 30));
            DWORD got = 0;
            if (!ReadFile(file_.get(), buffer.data() + done, chunk, &got, &position)) {
                const DWORD code = GetLastError();
                if (code == ERROR_HANDLE_EOF) break;
                return osError("read", path_, code);
            }
            if (got == 0) break;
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

Result<std::unique_ptr<ZipSource>> openZipSource(std::string_view path) {
    const std::wstring target = extendedPath(path);
    if (target.find(L'\0') != std::wstring::npos) return osError("open", path, ERROR_INVALID_NAME);
    UniqueHandle file(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return osError("open", path, GetLastError());
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size)) return osError("read", path, GetLastError());
    std::unique_ptr<ZipSource> source =
        std::make_unique<ArchiveFile>(std::move(file), std::string(path), static_cast<std::uint64_t>(size.QuadPart));
    return source;
}

Result<ZipArchive> openZipArchive(std::string_view path) {
    Result<std::unique_ptr<ZipSource>> source = openZipSource(path);
    if (!source) return source.error();
    return ZipArchive::open(std::move(*source));
}

}  // namespace qiv::win
