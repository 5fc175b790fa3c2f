#include "support/planted_trees.hpp"

#include <algorithm>

#include "core/path_text.hpp"
#include "win/base/file_system.hpp"
#include "win/base/windows.hpp"

namespace qiv::test {
namespace {

constexpr std::string_view kLinkArrow = " -> ";
constexpr std::string_view kHardLinkArrow = " => ";
constexpr std::string_view kReadOnly = " [read-only]";

const std::vector<std::string> kOutside{"sub/", "sub/deeper.sys", "victim.inf"};

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// `target` (below the scratch folder) as a link at `link` (below the root)
// names it: relative to the link's folder, which lies one level deeper
// than the scratch folder for each of the link's pieces.
std::string relativeTarget(std::string_view link, std::string_view target) {
    std::string relative;
    for (const char c : link) {
        if (c == '/') relative += "../";
    }
    return relative + "../" + std::string(target);
}

}  // namespace

bool plantsALink(std::string_view line) { return line.find(kLinkArrow) != std::string_view::npos; }

PlantedTree::PlantedTree(const std::vector<std::string>& lines) : root_(scratch_.at("tree")) {
    writeFile(scratch_.at("outside/victim.inf"), "precious");
    writeFile(scratch_.at("outside/sub/deeper.sys"), "keep me too");
    makeFolder(root_);
    for (const std::string& line : lines) {
        if (plantsALink(line) && !linksCanBePlanted()) continue;  // the case skips itself
        plant(line);
    }
}

PlantedTree::~PlantedTree() {
    for (const std::string& link : links_) removeHostEntry(link);
}

bool PlantedTree::linksCanBePlanted() const { return !hostPath(scratch_.path()).empty(); }

bool PlantedTree::plant(std::string_view line) {
    if (const std::size_t arrow = line.find(kLinkArrow); arrow != std::string_view::npos) {
        const std::string_view name = line.substr(0, arrow);
        const std::string link = at(name);
        makeFolder(directoryPart(link));
        const bool made = makeHostSymlink(link, relativeTarget(name, line.substr(arrow + kLinkArrow.size())));
        EXPECT_TRUE(made) << "no link planted for \"" << line << "\"";
        if (made) links_.push_back(link);
        return made;
    }
    if (const std::size_t arrow = line.find(kHardLinkArrow); arrow != std::string_view::npos) {
        const std::string link = at(line.substr(0, arrow));
        makeFolder(directoryPart(link));
        const std::string target = scratch_.at(line.substr(arrow + kHardLinkArrow.size()));
        const bool made =
            CreateHardLinkW(win::extendedPath(link).c_str(), win::extendedPath(target).c_str(), nullptr) != FALSE;
        EXPECT_TRUE(made) << "no hard link planted for \"" << line << "\": " << GetLastError();
        return made;
    }
    if (endsWith(line, "/")) {
        makeFolder(at(line));
        return true;
    }
    const bool readOnly = endsWith(line, kReadOnly);
    const std::string_view name = readOnly ? line.substr(0, line.size() - kReadOnly.size()) : line;
    writeFile(at(name), name);
    if (!readOnly) return true;
    const bool made = SetFileAttributesW(win::extendedPath(at(name)).c_str(), FILE_ATTRIBUTE_READONLY) != FALSE;
    EXPECT_TRUE(made) << "\"" << line << "\" is not read-only: " << GetLastError();
    return made;
}

std::string PlantedTree::at(std::string_view relative) const {
    return relative.empty() ? root_ : joinPath({root_, relative});
}

::testing::AssertionResult PlantedTree::outsideUnchanged() const {
    const std::vector<std::string> outside = listTree(scratch_.at("outside"));
    if (outside != kOutside)
        return ::testing::AssertionFailure() << "outside holds " << testing::PrintToString(outside);
    for (const auto& [file, text] :
         {std::pair{"outside/victim.inf", "precious"}, std::pair{"outside/sub/deeper.sys", "keep me too"}}) {
        const std::optional<std::string> now = readFile(scratch_.at(file));
        if (now != text) return ::testing::AssertionFailure() << file << " reads " << now.value_or("nothing");
    }
    return ::testing::AssertionSuccess();
}

}  // namespace qiv::test
