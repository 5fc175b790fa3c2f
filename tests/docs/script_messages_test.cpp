// The scripts' copy of the program's messages, scripts/messages.sh, holds
// the header's texts byte for byte: the scripts that look for a line in
// the program's output, or write down what it prints, take the texts from
// there, so a changed message fails here, at once, rather than in a
// script's run under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "core/messages.hpp"
#include "docs/guide_text.hpp"

namespace qiv::test {
namespace {

// The file's assignments NAME='TEXT' by name; a text may run over lines
// (a leading line feed), and it ends at the next quote, which ends its
// line. A name given twice, or an assignment left open, fails the test.
std::map<std::string, std::string> assignments(std::string_view file) {
    std::map<std::string, std::string> byName;
    std::size_t at = 0;
    while (at < file.size()) {
        const std::size_t lineEnd = std::min(file.find('\n', at), file.size());
        const std::string_view line = file.substr(at, lineEnd - at);
        const std::size_t equals = line.find("='");
        const bool assignment = line.size() > 1 && line[0] == 'k' && equals != std::string_view::npos &&
                                std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(equals),
                                            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
        if (!assignment) {
            at = lineEnd + 1;
            continue;
        }
        const std::string name(line.substr(0, equals));
        const std::size_t textStart = at + equals + 2;
        const std::size_t close = file.find('\'', textStart);
        if (close == std::string_view::npos) {
            ADD_FAILURE() << "scripts/messages.sh: " << name << " is not closed";
            break;
        }
        EXPECT_TRUE(close + 1 == file.size() || file[close + 1] == '\n')
            << "scripts/messages.sh: " << name << " has more after its closing quote";
        EXPECT_TRUE(byName.emplace(name, std::string(file.substr(textStart, close - textStart))).second)
            << "scripts/messages.sh: " << name << " twice";
        at = close + 2;
    }
    return byName;
}

TEST(ScriptMessages, AreTheHeadersTextsByteForByte) {
    const std::map<std::string, std::string> copied = assignments(readSourceFile("scripts/messages.sh"));
    for (const messages::Message& message : messages::kAll) {
        const auto found = copied.find(std::string(message.name));
        if (found == copied.end()) {
            ADD_FAILURE() << "scripts/messages.sh lacks " << message.name << "='" << message.text << "'";
            continue;
        }
        EXPECT_EQ(found->second, message.text) << "scripts/messages.sh: " << message.name;
    }
    for (const auto& copy : copied) {
        const bool inHeader = std::any_of(messages::kAll.begin(), messages::kAll.end(),
                                          [&](const messages::Message& message) { return message.name == copy.first; });
        EXPECT_TRUE(inHeader) << "scripts/messages.sh has " << copy.first << ", which src/core/messages.hpp does not";
    }
}

}  // namespace
}  // namespace qiv::test
