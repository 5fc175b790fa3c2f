// Which folders a writer keeps open below its root, and which it lets go
// of when its budget is spent: the bookkeeping alone, the opening is the
// writer's. A folder is named by its pieces below the root, each held
// folder's parents up to the root are held too, and a use of a folder is
// a use of each of its parents.
//
// When the budget is spent, one folder that holds no other held folder
// is let go: the one needed furthest ahead, as the steps' needs tell, and
// among those not known to be needed again the one used longest ago. A
// folder's parent is needed no later than the folders below it that were
// let go. When the folders that all steps need fit in the budget, none is
// ever let go, so no order of the steps opens a folder twice; beyond it,
// letting go of the one needed furthest ahead is what opens the fewest
// again (nothing is known of a folder that was never held, so a parent
// that is needed again for a folder below it that was never held can be
// let go too early).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qiv {

// When the folder that each step of a run needs is needed again, known
// before the first step: what a writer that holds a bounded number of
// folders needs to let go first of the one needed furthest ahead.
class FolderNeeds {
public:
    static constexpr std::size_t kNever = static_cast<std::size_t>(-1);

    // Nothing known: every step reads as the last one of its folder.
    FolderNeeds() = default;

    // Steps 0 to `steps` - 1; `folderOf(step)` is the folder that the step
    // needs, as a view that stays valid while this runs (empty: none; a
    // lambda that returns a std::string would hand out a dangling one).
    // Folders are the same when their texts are. The steps are sorted by
    // their folders' texts, compared, never hashed, so that no choice of
    // texts costs more than the sort: folderOf is called twice a
    // comparison. Keeps one number a step.
    FolderNeeds(std::size_t steps, const std::function<std::string_view(std::size_t)>& folderOf);

    // The first step after `step` that needs the folder `step` needs;
    // kNever when none does, and for a step beyond the list.
    std::size_t nextNeed(std::size_t step) const;

private:
    std::vector<std::size_t> next_;
};

template <typename Folder>
class HeldFolders {
public:
    class Held;
    // Held folders by name, in the root or in one held folder.
    using Children = std::map<std::string, std::unique_ptr<Held>, std::less<>>;

    class Held {
    public:
        Folder folder;

    private:
        friend class HeldFolders;
        std::string name_;        // in its parent
        Held* parent_ = nullptr;  // null for a folder directly in the root
        Children children_;       // let go of before the folder itself
        std::uint64_t lastUse_ = 0;
        std::size_t nextNeed_ = FolderNeeds::kNever;
    };

    HeldFolders(std::size_t budget, FolderNeeds needs) : budget_(budget), needs_(std::move(needs)) {}

    // The step, as the needs count them, that the next uses serve.
    void startStep(std::size_t step) { step_ = step; }

    // The held folder `name` in `parent` (null: the root), used once more;
    // null when it is not held.
    Held* find(Held* parent, std::string_view name) {
        Children& children = childrenOf(parent);
        const auto found = children.find(name);
        if (found == children.end()) return nullptr;
        found->second->lastUse_ = ++clock_;
        return found->second.get();
    }

    // Holds `folder`, just opened as `name` in `parent` (null: the root,
    // and `name` not held there yet), letting go of one other folder when
    // the budget is spent; `parent` is never let go of here.
    Held* add(Held* parent, std::string name, Folder folder) {
        makeRoomForOne(parent);
        auto held = std::make_unique<Held>();
        held->folder = std::move(folder);
        held->name_ = std::move(name);
        held->parent_ = parent;
        held->lastUse_ = ++clock_;
        Held* added = held.get();
        childrenOf(parent).emplace(added->name_, std::move(held));
        ++count_;
        return added;
    }

    // `held` is the folder that the current step needs.
    void needed(Held& held) { noteNeed(held, needs_.nextNeed(step_)); }

    std::size_t count() const { return count_; }

private:
    Children& childrenOf(Held* parent) { return parent != nullptr ? parent->children_ : top_; }

    // The step at which `held` is needed next, as far as is known: a need
    // that has passed was met, and what it said is no longer known.
    std::size_t nextNeed(const Held& held) const {
        return held.nextNeed_ > step_ ? held.nextNeed_ : FolderNeeds::kNever;
    }

    void noteNeed(Held& held, std::size_t step) const { held.nextNeed_ = std::min(nextNeed(held), step); }

    void makeRoomForOne(const Held* keep) {
        if (count_ < budget_) return;
        Held* chosen = nullptr;
        std::vector<Held*> toVisit;
        for (auto& [name, child] : top_) toVisit.push_back(child.get());
        while (!toVisit.empty()) {
            Held* held = toVisit.back();
            toVisit.pop_back();
            for (auto& [name, child] : held->children_) toVisit.push_back(child.get());
            if (!held->children_.empty() || held == keep) continue;
            if (chosen == nullptr || nextNeed(*held) > nextNeed(*chosen) ||
                (nextNeed(*held) == nextNeed(*chosen) && held->lastUse_ < chosen->lastUse_)) {
                chosen = held;
            }
        }
        // One chain deeper than the budget is held whole.
        if (chosen == nullptr) return;
        Held* parent = chosen->parent_;
        if (parent != nullptr) noteNeed(*parent, nextNeed(*chosen));
        Children& siblings = childrenOf(parent);
        siblings.erase(siblings.find(chosen->name_));
        --count_;
    }

    std::size_t budget_;
    FolderNeeds needs_;
    Children top_;
    std::size_t count_ = 0;
    std::size_t step_ = 0;
    std::uint64_t clock_ = 0;
};

}  // namespace qiv
