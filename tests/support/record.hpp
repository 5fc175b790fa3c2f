// The records and reports that the test tools write: one item a line,
// a key, one space and the value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qiv::test {

struct RecordLine {
    std::string key;
    std::string value;  // empty when the line has no space
};

// Every line of a record, in order.
std::vector<RecordLine> recordLines(std::string_view record);

// The values of the lines with this key, in order.
std::vector<std::string> recordValues(std::string_view record, std::string_view key);

}  // namespace qiv::test
