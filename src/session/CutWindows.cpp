#include "session/CutWindows.h"

namespace kx {

std::vector<PieceMove> planCollapseMoves(const std::vector<CollapsePiece>& pieces)
{
    std::vector<PieceMove> moves;
    if (pieces.size() < 2)
        return moves;
    std::int64_t cursor = pieces.front().startUs;
    for (const CollapsePiece& p : pieces) {
        if (p.startUs != cursor)
            moves.push_back(PieceMove { p.uuid, p.startUs, cursor });
        cursor += p.lengthUs;
    }
    return moves;
}

} // namespace kx
