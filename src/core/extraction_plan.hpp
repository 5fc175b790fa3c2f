// What the extraction does with each member of the archive, worked out
// once before the first member is written: the member loop takes each
// member's step and pieces from it, and the writer its held folders'
// needs.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/held_folders.hpp"
#include "core/zip_reader.hpp"

namespace qiv {

enum class MemberStep {
    Skip,        // a name that is not written (memberPathToWrite)
    MakeFolder,  // the folder at the pieces
    WriteFile,   // the file at the pieces
};

struct PlannedMember {
    MemberStep step = MemberStep::Skip;
    // Below the extraction folder, joined by '\' (memberPathToWrite).
    std::string pieces;
};

// The plan ends at the first member whose made name passes the room (the
// writer refuses it, and the extraction ends there): that member's pieces
// end at the piece that passes, so that the writer names it in its error
// (a folder on the way is the member's step then, MakeFolder). No member
// after it is looked at. So the plan's memory is linear in the members it
// will write: per member one entry (40 bytes on a 64-bit build), its
// pieces (at most `room` UTF-16 units as UTF-8, 3 bytes a unit, plus the
// allocator's rounding), one number for the needs and, while they are
// sorted, one more; the one member that passes keeps its pieces up to the
// end of the piece that passes, and is decoded no further.
//
// The needs key every folder by its pieces' text, ordered by comparison,
// never hashed: no choice of names makes the plan cost more than the
// sort of its members' folders.
struct ExtractionPlan {
    // One a member, in the archive's order, up to the plan's end.
    std::vector<PlannedMember> members;
    // Each member's folder (a folder member: itself) is needed again at
    // needs.nextNeed(index); the writer's startStep counts the members.
    FolderNeeds needs;
};

// `room`: what a member's pieces may take of its made name, in UTF-16
// units, each piece its length and one separator (the extraction
// folder's roomBelowRoot). None when `stopRequested` says so, asked
// between members.
std::optional<ExtractionPlan> planExtraction(const std::vector<ZipMember>& members, std::size_t room,
                                             const std::function<bool()>& stopRequested);

// The folder that a planned member is written in (a folder member: the
// folder it makes), as its pieces; empty for the extraction folder itself.
std::string_view folderOf(const PlannedMember& member);

}  // namespace qiv
