// Arbitrary bytes opened as an archive: every member is opened and read to
// its end. Besides memory errors, a broken promise of the reader is a crash:
// more bytes than declared, a successful end short of the declared size, or
// an error text outside the reader's set.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/zip_reader.hpp"

namespace {

// Enough to walk deflate bombs a little without making every input slow.
constexpr std::uint64_t kOutputBudget = 64u << 20;

bool isReaderError(const std::string& message) {
    static const std::string flate = "flate: corrupt input before offset ";
    return message == qiv::kZipNotValid || message == qiv::kZipUnsupportedMethod ||
           message == qiv::kZipChecksum || message == qiv::kUnexpectedEof ||
           (message.rfind(flate, 0) == 0 && message.size() > flate.size() &&
            message.find_first_not_of("0123456789", flate.size()) == std::string::npos);
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto source = std::make_unique<qiv::MemoryZipSource>(std::vector<std::uint8_t>(data, data + size));
    qiv::Result<qiv::ZipArchive> archive = qiv::ZipArchive::open(std::move(source));
    if (!archive) {
        check(isReaderError(archive.error().message()));
        return 0;
    }
    // Small and odd buffer sizes reach the edges of the stream's logic.
    const std::size_t bufferSize = size == 0 ? 1 : 1 + (data[size - 1] % 2 == 0 ? data[0] : 65535);
    std::vector<std::uint8_t> buffer(bufferSize);
    std::uint64_t budget = kOutputBudget;
    for (std::size_t index = 0; index < archive->members().size() && budget > 0; ++index) {
        const qiv::ZipMember& member = archive->members()[index];
        qiv::Result<qiv::ZipMemberStream> stream = archive->openMember(index);
        if (!stream) {
            check(isReaderError(stream.error().message()));
            continue;
        }
        std::uint64_t delivered = 0;
        while (budget > 0) {
            qiv::Result<std::size_t> got = stream->read(buffer);
            if (!got) {
                check(isReaderError(got.error().message()));
                break;
            }
            check(*got <= buffer.size());
            if (*got == 0) {
                check(delivered == member.uncompressedSize);
                break;
            }
            delivered += *got;
            check(delivered <= member.uncompressedSize);
            budget -= std::min<std::uint64_t>(budget, *got);
        }
    }
    return 0;
}
