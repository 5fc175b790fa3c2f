// Not part of the program: the tests' queryInformation answers through a
// replacement while one is set, and as the system does otherwise
// (tests/support/replaced_information_query.cpp; the program links
// win/program_information_query.cpp instead).
#pragma once

#include <functional>

#include "win/information_query.hpp"

namespace qiv::win {

using InformationQuery = std::function<DWORD(HANDLE, FILE_INFO_BY_HANDLE_CLASS, void*, DWORD)>;

// While it lives, every queryInformation goes to `replacement`, which may
// pass a query on to systemInformationQuery. One at a time; the tests run
// on one thread.
class ReplacedInformationQuery {
public:
    explicit ReplacedInformationQuery(InformationQuery replacement);
    ~ReplacedInformationQuery();
    ReplacedInformationQuery(const ReplacedInformationQuery&) = delete;
    ReplacedInformationQuery& operator=(const ReplacedInformationQuery&) = delete;
};

}  // namespace qiv::win
