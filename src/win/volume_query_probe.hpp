// Not part of the program: the tests' queryVolume answers through a
// replacement while one is set, and as the system does otherwise
// (tests/support/replaced_volume_query.cpp; the program links
// win/program_volume_query.cpp instead).
#pragma once

#include <functional>
#include <string>

#include "win/volume_query.hpp"

namespace qiv::win {

using VolumeQuery = std::function<Result<VolumeFacts>(const std::string& folder)>;

// While it lives, every queryVolume goes to `replacement`, which may pass
// a query on to systemVolumeQuery. One at a time; the tests run on one
// thread.
class ReplacedVolumeQuery {
public:
    explicit ReplacedVolumeQuery(VolumeQuery replacement);
    ~ReplacedVolumeQuery();
    ReplacedVolumeQuery(const ReplacedVolumeQuery&) = delete;
    ReplacedVolumeQuery& operator=(const ReplacedVolumeQuery&) = delete;
};

}  // namespace qiv::win
