// The members' pieces, each name decoded once.
#include "core/extraction_plan.hpp"

#include "core/member_name.hpp"
#include "core/names.hpp"

namespace qiv {

// For a file, "a\b\c.txt" gives "a\b", and a name without a separator gives an empty view. The
// result points into the member's own text, so it must not outlive that text or a change to it.
std::string_view folderOf(const PlannedMember& member) {
    const std::string_view pieces = member.pieces;
    switch (member.step) {
        case MemberStep::MakeFolder: return pieces;
        case MemberStep::WriteFile: {
            const std::size_t separator = pieces.rfind('\\');
            return separator == std::string_view::npos ? std::string_view() : pieces.substr(0, separator);
        }
        case MemberStep::Skip: break;
    }
    return {};
}

std::optional<ExtractionPlan> planExtraction(const std::vector<ZipMember>& members, std::size_t room,
                                             const std::function<bool()>& stopRequested) {
    ExtractionPlan plan;
    plan.members.reserve(members.size());
    for (const ZipMember& member : members) {
        if (stopRequested && stopRequested()) return std::nullopt;
        // The entry is added before the name is judged, so a member with no path to write still
        // takes its place and plan index i stays member i.
        PlannedMember& planned = plan.members.emplace_back();
        std::optional<MemberPath> path = memberPathToWrite(member.name, room);
        if (!path) continue;
        const bool folder = isFolderMember(member.name, member.hostSystem, member.externalAttributes);
        planned.pieces = std::move(path->pieces);
        if (!path->beyondRoom) {
            planned.step = folder ? MemberStep::MakeFolder : MemberStep::WriteFile;
            continue;
        }
        // A file whose pieces end before its own name passes at a folder
        // on the way.
        planned.step = !folder && path->lastPiecePasses ? MemberStep::WriteFile : MemberStep::MakeFolder;
        // Planning ends at the first member beyond the room, so the plan can hold fewer entries
        // than the archive has members; the folder needs below therefore count planned entries.
        break;
    }
    plan.needs = FolderNeeds(plan.members.size(), [&](std::size_t index) { return folderOf(plan.members[index]); });
    return plan;
}

}  // namespace qiv
