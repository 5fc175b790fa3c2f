// A parameterised test's name from what its case prints ("a folder to
// write in at a junction" is AFolderToWriteInAtAJunction), so that a
// failing case of a table is named by what it says.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace qiv::test {

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    bool wordStarts = true;
    for (const char c : ::testing::PrintToString(info.param)) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) {
            wordStarts = true;
            continue;
        }
        name += wordStarts && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        wordStarts = false;
    }
    return name;
}

}  // namespace qiv::test
