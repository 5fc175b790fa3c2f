// The native benchmarks' archive source: pread on one open file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "core/zip_reader.hpp"

namespace qiv::bench {

// Serves reads at absolute offsets from one open descriptor, which the object owns and closes when
// it is destroyed. openSource opens the path read-only, takes the size from the end offset and
// hands the descriptor over. Since pread gets its offset with each call, it does not matter that
// lseek left the file position at the end.
class FileSource final : public ZipSource {
public:
    FileSource(int fd, std::string path, std::uint64_t size) : fd_(fd), path_(std::move(path)), size_(size) {}
    ~FileSource() override { close(fd_); }

    std::uint64_t size() const override { return size_; }

    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t got =
                pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return Error("read " + path_ + ": " + std::strerror(errno));
            // Zero means the end of the file, which is a short count and not an error: 100 bytes
            // asked for 40 before the end return 40.
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    int fd() const { return fd_; }

private:
    int fd_;
    std::string path_;
    std::uint64_t size_;
};

inline std::unique_ptr<FileSource> openSource(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return nullptr;
    const off_t size = lseek(fd, 0, SEEK_END);
    return std::make_unique<FileSource>(fd, path, static_cast<std::uint64_t>(size));
}

}  // namespace qiv::bench
