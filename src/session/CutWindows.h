#pragma once

// The arithmetic of closing the gaps left between the surviving pieces of a cut clip, apart from
// the commands that apply it.

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// One piece as the collapse sees it: its uuid, start and length on the timeline.
struct CollapsePiece {
    std::string uuid;
    std::int64_t startUs = 0;
    std::int64_t lengthUs = 0;
};

// A piece that the collapse moves from one start to another.
struct PieceMove {
    std::string uuid;
    std::int64_t fromUs = 0;
    std::int64_t toUs = 0;
};

// Keeps the first piece where it is and packs the others after it end to end, in list order;
// pieces already in place give no move.
std::vector<PieceMove> planCollapseMoves(const std::vector<CollapsePiece>& pieces);

} // namespace kx
