// Not part of the program: the tests' queryInformation and queryName
// answer through replacements while they are set, and as the system does
// otherwise (tests/support/replaced_information_query.cpp; the program
// links win/program_information_query.cpp instead).
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "win/information_query.hpp"

namespace qiv::win {

using InformationQuery = std::function<DWORD(HANDLE, FILE_INFO_BY_HANDLE_CLASS, void*, DWORD)>;
using NameQuery = std::function<DWORD(HANDLE, std::wstring&)>;

// Replacements of both queries; an empty one leaves the system's.
struct ReplacedQueries {
    InformationQuery information;
    NameQuery name;
};

// While it lives, every queryInformation and queryName goes to the
// replacement, which may pass a query on to systemInformationQuery or
// systemNameQuery. One at a time; the tests run on one thread.
class ReplacedInformationQuery {
public:
    explicit ReplacedInformationQuery(ReplacedQueries replacement);
    explicit ReplacedInformationQuery(InformationQuery information)
        : ReplacedInformationQuery(ReplacedQueries{std::move(information), nullptr}) {}
    ~ReplacedInformationQuery();
    ReplacedInformationQuery(const ReplacedInformationQuery&) = delete;
    ReplacedInformationQuery& operator=(const ReplacedInformationQuery&) = delete;
};

}  // namespace qiv::win
