// The archive: its directory, read once at opening. Member streams are
// opened in zip_member_stream.cpp.
#include "core/zip_reader.hpp"

#include <algorithm>

#include "core/inflater.hpp"
#include "core/zip_directory.hpp"

namespace qiv {

ZipArchive::ZipArchive(std::unique_ptr<ZipSource> source, std::vector<ZipMember> members)
    : source_(std::move(source)), inflaters_(std::make_unique<InflaterCache>()), members_(std::move(members)) {}
// Defaulted here and not in the header, where InflaterCache is only declared: deleting it through
// unique_ptr needs the complete type.
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::open(std::unique_ptr<ZipSource> source) {
    if (!source) return Error(kZipNotValid);
    // The directory is read before the source moves into the archive; if that fails, the source is
    // destroyed on return.
    Result<std::vector<ZipMember>> members = readZipDirectory(*source);
    if (!members) return members.error();
    return ZipArchive(std::move(source), std::move(*members));
}

}  // namespace qiv
