// The steps' folders, sorted.
#include "core/held_folders.hpp"

#include <algorithm>

namespace qiv {

FolderNeeds::FolderNeeds(std::size_t steps, const std::function<std::string_view(std::size_t)>& folderOf)
    : next_(steps, kNever) {
    // The steps that need a folder, by folder and then by step: a step's
    // next need is the step after it here, when that one needs its folder.
    std::vector<std::size_t> order;
    for (std::size_t step = 0; step < steps; ++step) {
        if (!folderOf(step).empty()) order.push_back(step);
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int compared = folderOf(a).compare(folderOf(b));
        return compared != 0 ? compared < 0 : a < b;
    });
    for (std::size_t at = 0; at + 1 < order.size(); ++at) {
        if (folderOf(order[at]) == folderOf(order[at + 1])) next_[order[at]] = order[at + 1];
    }
}

std::size_t FolderNeeds::nextNeed(std::size_t step) const { return step < next_.size() ? next_[step] : kNever; }

}  // namespace qiv
