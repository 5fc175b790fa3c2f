// The steps' folders, read once in order.
#include "core/held_folders.hpp"

#include <unordered_map>

namespace qiv {

FolderNeeds::FolderNeeds(std::size_t steps, const std::function<std::string(std::size_t)>& folderOf)
    : next_(steps, kNever) {
    // The last step seen of each folder, only while the list is read.
    std::unordered_map<std::string, std::size_t> lastStep;
    for (std::size_t step = 0; step < steps; ++step) {
        std::string folder = folderOf(step);
        if (folder.empty()) continue;
        const auto [seen, first] = lastStep.try_emplace(std::move(folder), step);
        if (!first) {
            next_[seen->second] = step;
            seen->second = step;
        }
    }
}

std::size_t FolderNeeds::nextNeed(std::size_t step) const { return step < next_.size() ? next_[step] : kNever; }

}  // namespace qiv
