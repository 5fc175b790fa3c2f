// The extraction's plan on its own: the work done for an archive's member
// list before the first member is written, natively, with nothing
// written. Reads the archive, then times the plan and counts the most
// heap that it holds at once (every allocation while it runs, less what
// it frees).
//
//   plan_bench ARCHIVE
//
// Prints the members, the members planned, the plan's wall time in
// seconds and its peak heap in bytes.
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/extraction_plan.hpp"
#include "core/zip_reader.hpp"
#include "file_source.hpp"

namespace {

std::size_t liveBytes = 0;
std::size_t peakBytes = 0;

void* allocate(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    liveBytes += malloc_usable_size(block);
    if (liveBytes > peakBytes) peakBytes = liveBytes;
    return block;
}

void release(void* block) {
    if (block == nullptr) return;
    liveBytes -= malloc_usable_size(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

namespace {

// The room below a folder in the user's temporary folder on Windows
// ("\\Device\\HarddiskVolume3\\Users\\...\\Temp\\qiv-virtio-N", about 70 of
// the 1,024 UTF-16 units that the writer makes at most).
constexpr std::size_t kRoom = 950;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plan_bench ARCHIVE\n");
        return 2;
    }
    std::unique_ptr<qiv::bench::FileSource> source = qiv::bench::openSource(argv[1]);
    if (!source) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    qiv::Result<qiv::ZipArchive> archive = qiv::ZipArchive::open(std::move(source));
    if (!archive) {
        std::fprintf(stderr, "%s\n", archive.error().message().c_str());
        return 1;
    }
    const std::size_t before = liveBytes;
    peakBytes = liveBytes;
    const auto start = std::chrono::steady_clock::now();
    {
        const std::optional<qiv::ExtractionPlan> plan = qiv::planExtraction(archive->members(), kRoom, {});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%zu members, %zu planned, %.6f s, %zu bytes\n", archive->members().size(), plan->members.size(),
                    seconds, peakBytes - before);
    }
    return 0;
}
