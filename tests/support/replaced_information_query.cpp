// The tests' information query (see win/information_query_probe.hpp).
#include <utility>

#include "win/information_query_probe.hpp"

namespace qiv::win {
namespace {

// The replacement in force; empty for the system's answers.
InformationQuery& replacement() {
    static InformationQuery current;
    return current;
}

}  // namespace

DWORD queryInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size) {
    if (replacement()) return replacement()(handle, infoClass, buffer, size);
    return systemInformationQuery(handle, infoClass, buffer, size);
}

ReplacedInformationQuery::ReplacedInformationQuery(InformationQuery query) { replacement() = std::move(query); }

ReplacedInformationQuery::~ReplacedInformationQuery() { replacement() = nullptr; }

}  // namespace qiv::win
