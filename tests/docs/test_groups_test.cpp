// README.md's table of test groups names every CTest test that the CMake
// files add, and nothing else: a group added or renamed fails here until
// the table says what it covers.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "docs/guide_text.hpp"

namespace qiv::test {
namespace {

// The names of add_test(NAME ...) and qiv_add_test(...) in a CMake file.
std::set<std::string> testsAddedBy(const std::string& cmakeFile) {
    static const std::regex added(R"((?:^|\s)(?:add_test\(NAME|qiv_add_test\()\s*([A-Za-z0-9_]+))");
    std::set<std::string> names;
    const std::string text = readSourceFile(cmakeFile);
    for (std::sregex_iterator it(text.begin(), text.end(), added), end; it != end; ++it) names.insert((*it)[1]);
    return names;
}

TEST(ReadmeTestGroups, NameEveryTestOfTheBuild) {
    std::set<std::string> built = testsAddedBy("tests/CMakeLists.txt");
    built.merge(testsAddedBy("fuzz/CMakeLists.txt"));
    ASSERT_TRUE(built.count("win_tests") == 1 && built.count("zip_fuzzer_seeds") == 1)
        << "the CMake files were not read";

    std::set<std::string> listed;
    for (const std::vector<std::string>& row : tableRows(readSourceFile("README.md"), "| group | preset |")) {
        for (const std::string& name : codeSpans(row.at(0))) listed.insert(name);
    }
    EXPECT_EQ(listed, built) << "README.md's table of test groups (\"| group | preset | ...\") and the tests that "
                                "tests/CMakeLists.txt and fuzz/CMakeLists.txt add";
}

}  // namespace
}  // namespace qiv::test
