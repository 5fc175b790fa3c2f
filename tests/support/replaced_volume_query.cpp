// The tests' volume query (see win/volume_query_probe.hpp).
#include <utility>

#include "win/volume_query_probe.hpp"

namespace qiv::win {
namespace {

// The replacement in force; empty for the system's answers.
VolumeQuery& replacement() {
    static VolumeQuery current;
    return current;
}

}  // namespace

Result<VolumeFacts> queryVolume(const std::string& folder) {
    if (replacement()) return replacement()(folder);
    return systemVolumeQuery(folder);
}

ReplacedVolumeQuery::ReplacedVolumeQuery(VolumeQuery query) { replacement() = std::move(query); }

ReplacedVolumeQuery::~ReplacedVolumeQuery() { replacement() = nullptr; }

}  // namespace qiv::win
