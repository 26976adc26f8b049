#pragma once

// The nine-cell placement grid of text items: cell g (0..8) pins the text box's anchor to the
// matching point of the canvas (0 top-left, 4 centre, 8 bottom-right).

#include <cstdint>

namespace kx {

struct SubtitleGridPlacement {
    double posXNorm = 0.5;
    double posYNorm = 0.5;
    double anchorPointX01 = 0.5;
    double anchorPointY01 = 0.5;
    double offsetXBase375 = 0.0;
    double offsetYBase375 = 0.0;

    bool operator==(const SubtitleGridPlacement&) const = default;
};

// Position and anchor of grid cell gridEnum, offsets 0; any other value gives the centre.
SubtitleGridPlacement subtitleGridPlacement(std::int32_t gridEnum);

// The grid cell a placement stands on, or -1 when it stands on none: the offsets must be
// within `tolerance` of 0, the anchor within `tolerance` of the position, and each position
// coordinate within `tolerance` of 0, 0.5 or 1.
std::int32_t gridPositionFromPlacement(
    double posX, double posY, double anchorX, double anchorY, double offsetX, double offsetY, double tolerance);

} // namespace kx
