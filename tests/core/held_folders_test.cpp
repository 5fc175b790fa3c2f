// The steps' needs, and the held folders' bookkeeping under the writer's
// walk, counting the folders opened: what each order of the same members
// costs.
#include "core/held_folders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace qiv {
namespace {

using Held = HeldFolders<int>::Held;

constexpr std::size_t kNever = FolderNeeds::kNever;

// Each step's next need is the next step with the same folder text: a
// folder is the same only as the same text, and a step without a folder
// is nobody's need.
TEST(FolderNeeds, EachStepPointsToTheNextStepOfItsFolder) {
    const std::vector<std::string> folders = {"a", "b", "", "a", "a\\x", "A", "b", "a", ""};
    const FolderNeeds needs(folders.size(), [&](std::size_t step) -> std::string_view { return folders[step]; });
    const std::vector<std::size_t> expected = {3, 6, kNever, 7, kNever, kNever, kNever, kNever, kNever};
    for (std::size_t step = 0; step < folders.size(); ++step) {
        EXPECT_EQ(needs.nextNeed(step), expected[step]) << step;
    }
    EXPECT_EQ(needs.nextNeed(folders.size()), kNever);
    EXPECT_EQ(FolderNeeds().nextNeed(0), kNever);
}

// Folder names that the standard library's string hash (libstdc++, 64-bit:
// MurmurHash2 over 8-byte words) gives one value, all alike: sequences of
// two 16-byte blocks of printable bytes that each leave the hash's state
// as it was, the state being fixed by the length. `levels` blocks a name,
// 2^levels names.
std::vector<std::string> collidingFolderNames(int levels) {
    constexpr std::uint64_t kMul = 0xC6A4A7935BD1E995ull;
    std::uint64_t inverse = kMul;  // Newton's iteration: five steps give 64 bits
    for (int step = 0; step < 5; ++step) inverse *= 2 - kMul * inverse;
    const auto shiftMix = [](std::uint64_t value) { return value ^ (value >> 47); };
    const auto mix = [&](std::uint64_t word) { return shiftMix(word * kMul) * kMul; };
    const auto unmix = [&](std::uint64_t mixed) { return shiftMix(mixed * inverse) * inverse; };
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_=+!#$%&'()";
    const auto printable = [&](std::uint64_t word) {
        for (int byte = 0; byte < 8; ++byte) {
            if (alphabet.find(static_cast<char>(word >> (8 * byte))) == std::string_view::npos) return false;
        }
        return true;
    };
    const std::uint64_t state = 0xC70F6907ull ^ (static_cast<std::uint64_t>(levels) * 16 * kMul);
    std::mt19937_64 random(20240517);
    std::vector<std::string> blocks;
    while (blocks.size() < 2) {
        std::uint64_t first = 0;
        for (int byte = 0; byte < 8; ++byte) {
            first |= static_cast<std::uint64_t>(static_cast<unsigned char>(alphabet[random() % alphabet.size()]))
                     << (8 * byte);
        }
        const std::uint64_t second = unmix((state * inverse) ^ ((state ^ mix(first)) * kMul));
        if (!printable(second)) continue;
        std::string block(16, '\0');
        std::memcpy(block.data(), &first, 8);
        std::memcpy(block.data() + 8, &second, 8);
        if (blocks.empty() || blocks[0] != block) blocks.push_back(block);
    }
    std::vector<std::string> names;
    for (std::size_t index = 0; index < (std::size_t{1} << levels); ++index) {
        std::string name;
        for (int level = 0; level < levels; ++level) name += blocks[(index >> level) & 1];
        names.push_back(name);
    }
    return names;
}

// As many distinct names of the same length, which no hash is made to meet.
std::vector<std::string> distinctFolderNames(std::size_t count, std::size_t length) {
    std::vector<std::string> names;
    std::mt19937_64 random(7);
    for (std::size_t index = 0; index < count; ++index) {
        std::string name(length, 'a');
        for (char& c : name) c = static_cast<char>('a' + random() % 26);
        names.push_back(name);
    }
    return names;
}

// The reads of the folders that the needs make for `names`, each needed
// twice (at step i and at step i + names.size()), and that the needs are
// right.
std::size_t folderReadsFor(const std::vector<std::string>& names) {
    std::size_t reads = 0;
    const FolderNeeds needs(2 * names.size(), [&](std::size_t step) -> std::string_view {
        ++reads;
        return names[step % names.size()];
    });
    for (std::size_t step = 0; step < names.size(); ++step) {
        EXPECT_EQ(needs.nextNeed(step), step + names.size()) << step;
        EXPECT_EQ(needs.nextNeed(step + names.size()), kNever) << step;
    }
    return reads;
}

// 2^16 folder names that the standard library's hash gives one value (as
// a hostile archive chose them for a plan keyed by that hash) cost the
// needs no more than as many distinct names: the folders are ordered by
// comparing their texts, never hashed, so the work is that of a sort,
// whatever the names.
TEST(FolderNeeds, NamesMadeToCollideInTheStandardHashCostNoMoreThanDistinctOnes) {
    const std::vector<std::string> colliding = collidingFolderNames(16);
    ASSERT_EQ(colliding.size(), 65536u);
#if defined(__GLIBCXX__) && UINTPTR_MAX == UINT64_MAX
    const std::size_t hash = std::hash<std::string_view>{}(colliding[0]);
    for (const std::string& name : colliding) ASSERT_EQ(std::hash<std::string_view>{}(name), hash) << "not a collision";
#endif
    const std::size_t collidingReads = folderReadsFor(colliding);
    const std::size_t distinctReads = folderReadsFor(distinctFolderNames(colliding.size(), colliding[0].size()));
    EXPECT_LT(collidingReads, 2 * distinctReads);
    // Two reads a comparison, within the n log2 n comparisons of a sort
    // (131,072 steps: 17 levels) and the few more that ordering takes.
    EXPECT_LT(collidingReads, 3 * 2 * 131072 * 17);
}

// What the writer does for one step: down the held folders as far as they
// go, then the rest opened one by one; the folder reached is the step's.
class Walk {
public:
    Walk(std::size_t budget, const std::vector<std::string>& steps, bool withNeeds)
        : held_(budget, withNeeds
                            ? FolderNeeds(steps.size(), [&](std::size_t i) -> std::string_view { return steps[i]; })
                            : FolderNeeds()) {}

    void reach(std::size_t step, std::string_view path) {
        held_.startStep(step);
        Held* deepest = nullptr;
        bool opening = false;
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find('\\', start);
            if (end == std::string_view::npos) end = path.size();
            const std::string_view piece = path.substr(start, end - start);
            Held* found = opening ? nullptr : held_.find(deepest, piece);
            if (found != nullptr) {
                deepest = found;
            } else {
                opening = true;
                deepest = held_.add(deepest, std::string(piece), 0);
                ++opened_;
            }
            start = end + 1;
        }
        held_.needed(*deepest);
    }

    std::size_t opened() const { return opened_; }
    std::size_t held() const { return held_.count(); }

private:
    HeldFolders<int> held_;
    std::size_t opened_ = 0;
};

std::size_t opensFor(std::size_t budget, const std::vector<std::string>& steps, bool withNeeds = true) {
    Walk walk(budget, steps, withNeeds);
    for (std::size_t step = 0; step < steps.size(); ++step) {
        walk.reach(step, steps[step]);
        EXPECT_LE(walk.held(), budget) << step;
    }
    return walk.opened();
}

// The folder of each member: `members` going round `chains` chains of
// folders `depth` levels deep.
std::vector<std::string> goingRound(std::size_t chains, std::size_t depth, std::size_t members) {
    std::vector<std::string> steps;
    for (std::size_t i = 0; i < members; ++i) {
        std::string folder = "c";
        folder += std::to_string(i % chains);
        for (std::size_t level = 1; level < depth; ++level) folder += "\\d";
        steps.push_back(folder);
    }
    return steps;
}

std::vector<std::string> sortedOf(std::vector<std::string> steps) {
    std::stable_sort(steps.begin(), steps.end());
    return steps;
}

std::vector<std::string> shuffledOf(std::vector<std::string> steps) {
    std::mt19937 random(20);
    for (std::size_t i = steps.size(); i > 1; --i) std::swap(steps[i - 1], steps[random() % i]);
    return steps;
}

// The folders of a driver disc: package, system, architecture.
std::vector<std::string> discLayout() {
    std::vector<std::string> steps;
    std::mt19937 random(7);
    for (int driver = 0; driver < 20; ++driver) {
        for (int system = 0; system < 13; ++system) {
            for (const char* arch : {"amd64", "x86", "ARM64"}) {
                if (random() % 4 == 0) continue;
                const std::string folder =
                    "drv" + std::to_string(driver) + "\\w" + std::to_string(system) + "\\" + arch;
                for (int file = 0; file < 5; ++file) steps.push_back(folder);
            }
        }
    }
    return steps;
}

struct OrderCase {
    const char* what;
    std::vector<std::string> steps;  // going round, as the members come
    std::size_t folders;             // distinct folders of all steps
};

// Within the writer's budget no order opens a folder twice: going round
// the chains, shuffled or sorted, each folder is opened once.
TEST(HeldFolders, NoOrderOpensAFolderTwiceWhenAllFitTheBudget) {
    const std::size_t budget = 1024;
    const std::vector<std::string> disc = discLayout();
    std::vector<std::string> distinctDisc = sortedOf(disc);
    distinctDisc.erase(std::unique(distinctDisc.begin(), distinctDisc.end()), distinctDisc.end());
    std::size_t discFolders = distinctDisc.size();
    // Each architecture folder, each system folder, each driver folder.
    std::vector<std::string> parents;
    for (const std::string& leaf : distinctDisc) {
        const std::size_t last = leaf.rfind('\\');
        parents.push_back(leaf.substr(0, last));
        parents.push_back(leaf.substr(0, leaf.find('\\')));
    }
    std::sort(parents.begin(), parents.end());
    discFolders += static_cast<std::size_t>(std::unique(parents.begin(), parents.end()) - parents.begin());
    const OrderCase cases[] = {
        {"five chains 60 deep", goingRound(5, 60, 1000), 300},
        {"ten chains 60 deep", goingRound(10, 60, 1000), 600},
        {"two chains 450 deep", goingRound(2, 450, 100), 900},
        {"a driver disc", disc, discFolders},
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(opensFor(budget, c.steps), c.folders) << c.what << ", in the archive's order";
        EXPECT_EQ(opensFor(budget, sortedOf(c.steps)), c.folders) << c.what << ", sorted";
        EXPECT_EQ(opensFor(budget, shuffledOf(c.steps)), c.folders) << c.what << ", shuffled";
        EXPECT_EQ(opensFor(budget, c.steps, false), c.folders) << c.what << ", nothing known ahead";
    }
}

// Beyond the budget: the folder needed furthest ahead goes first, and a
// parent whose folders below were let go is needed when they are.
TEST(HeldFolders, LetsGoFirstOfTheFolderNeededFurthestAhead) {
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        std::size_t withNeeds;
        std::size_t withoutNeeds;  // the one used longest ago goes first
    };
    const Case cases[] = {
        // At c, a is needed next and b never: b goes, a stays.
        {"one needed again, one not", {"a", "b", "c", "a"}, 3, 4},
        // At r, q goes (p holds it); p is needed with q at step 3, so at s
        // r goes and p stays.
        {"a parent needed with what was let go below it", {"p\\q", "r", "s", "p\\q"}, 5, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(opensFor(2, c.steps), c.withNeeds) << c.what;
        EXPECT_EQ(opensFor(2, c.steps, false), c.withoutNeeds) << c.what;
    }
    // Going round more chains than fit, the worst order for letting go of
    // the one used longest ago (each member then opens most of its chain
    // again): knowing the needs, most of the chains stay.
    const std::vector<std::string> round = goingRound(5, 60, 400);
    const std::size_t known = opensFor(256, round);
    const std::size_t unknown = opensFor(256, round, false);
    EXPECT_GT(unknown, 400u * 40u);
    EXPECT_LT(known * 3, unknown) << known;
}

// A chain deeper than the budget is held whole: every parent of a held
// folder is held.
TEST(HeldFolders, HoldsAChainDeeperThanTheBudgetWhole) {
    const std::vector<std::string> steps = goingRound(1, 20, 3);
    Walk walk(8, steps, true);
    for (std::size_t step = 0; step < steps.size(); ++step) walk.reach(step, steps[step]);
    EXPECT_EQ(walk.opened(), 20u);
    EXPECT_EQ(walk.held(), 20u);
}

}  // namespace
}  // namespace qiv
