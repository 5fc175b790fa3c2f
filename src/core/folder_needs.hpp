// When the folder that each step of a run needs is needed again, known
// before the first step: what a writer that holds a bounded number of
// folders needs to let go first of the one needed furthest ahead.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qiv {

class FolderNeeds {
public:
    static constexpr std::size_t kNever = static_cast<std::size_t>(-1);

    // Nothing known: every step reads as the last one of its folder.
    FolderNeeds() = default;

    // Steps 0 to `steps` - 1; `folderOf(step)` is the folder that the step
    // needs, as the writer is given it (empty: none). Folders are the same
    // when their texts are. Keeps one number a step.
    FolderNeeds(std::size_t steps, const std::function<std::string(std::size_t)>& folderOf);

    // The first step after `step` that needs the folder `step` needs;
    // kNever when none does, and for a step beyond the list.
    std::size_t nextNeed(std::size_t step) const;

private:
    std::vector<std::size_t> next_;
};

}  // namespace qiv
