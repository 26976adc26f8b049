#pragma once

// Placement of one drawn picture, handed by value to every overlay, full-canvas and transition
// draw of the drawing primitives.
//
#include "render/gpu/DrawTypes.h"

namespace kx {

using OverlayPlacement = OverlayTransform;

// No flips, rotation 0, content 0 x 0, pivot and anchor at the centre, quarter turns 0.
inline OverlayPlacement neutralPlacement()
{
    return OverlayPlacement {};
}

} // namespace kx
