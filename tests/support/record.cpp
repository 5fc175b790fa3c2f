/*
 * Splits a record into lines, and each line into key and value at its first space. The results are
 * copies and do not depend on the record's text.
 */
#include "support/record.hpp"

namespace qiv::test {

std::vector<RecordLine> recordLines(std::string_view record) {
    std::vector<RecordLine> lines;
    while (!record.empty()) {
        std::size_t end = record.find('\n');
        if (end == std::string_view::npos) end = record.size();
        const std::string_view line = record.substr(0, end);
        // Drops the newline too, if there is one; a newline at the very end adds no empty line.
        record.remove_prefix(end == record.size() ? end : end + 1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) {
            lines.push_back({std::string(line), {}});
        } else {
            // Later spaces stay in the value: "a b c" gives "a" and "b c".
            lines.push_back({std::string(line.substr(0, space)), std::string(line.substr(space + 1))});
        }
    }
    return lines;
}

std::vector<std::string> recordValues(std::string_view record, std::string_view key) {
    std::vector<std::string> values;
    for (RecordLine& line : recordLines(record)) {
        if (line.key == key) values.push_back(std::move(line.value));
    }
    return values;
}

}  // namespace qiv::test
