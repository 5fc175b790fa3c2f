// The program's volume query: the system's, always. Linked into qiv.exe
// only; the tests link a replaceable one in its place.
#include "win/volume_query.hpp"

namespace qiv::win {

Result<VolumeFacts> queryVolume(const std::string& folder) { return systemVolumeQuery(folder); }

}  // namespace qiv::win
