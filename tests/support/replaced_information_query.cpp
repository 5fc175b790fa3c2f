// The tests' information queries (see win/information_query_probe.hpp).
#include <utility>

#include "win/information_query_probe.hpp"

namespace qiv::win {
namespace {

// The replacements in force; empty for the system's answers.
ReplacedQueries& replacement() {
    static ReplacedQueries current;
    return current;
}

}  // namespace

DWORD queryInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, void* buffer, DWORD size) {
    if (replacement().information) return replacement().information(handle, infoClass, buffer, size);
    return systemInformationQuery(handle, infoClass, buffer, size);
}

DWORD queryName(HANDLE handle, std::wstring& name) {
    if (replacement().name) return replacement().name(handle, name);
    return systemNameQuery(handle, name);
}

ReplacedInformationQuery::ReplacedInformationQuery(ReplacedQueries queries) { replacement() = std::move(queries); }

ReplacedInformationQuery::~ReplacedInformationQuery() { replacement() = {}; }

}  // namespace qiv::win
