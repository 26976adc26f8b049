#pragma once

// Placement of one drawn picture, handed by value to every overlay, full-canvas and transition
// draw of the drawing primitives.
//
// NOTE for integration: the drawing primitives own this record (`kx::OverlayTransform`). Until
// they are in the tree it is declared here with the primitives' field list; once they land this
// header only includes theirs and keeps the alias.

#include <cstdint>

namespace kx {

struct OverlayTransform {
    bool flipX = false;
    bool flipY = false;
    float rotationDeg = 0.0f; // clockwise
    std::int32_t unrotWidth = 0; // unrotated content size; used only when both are positive
    std::int32_t unrotHeight = 0;
    float rotPivot01[2] = { 0.5f, 0.5f }; // fraction of the destination rectangle
    float anchorPoint01[2] = { 0.5f, 0.5f }; // fraction of the unrotated content rectangle
    float compositorPair[2] = { 0.5f, 0.5f }; // carried for the compositor, not read by draws
    std::int32_t quarterTurns = 0; // 90-degree turns contained in rotationDeg
};

using OverlayPlacement = OverlayTransform;

// No flips, rotation 0, content 0 x 0, pivot and anchor at the centre, quarter turns 0.
inline OverlayPlacement neutralPlacement()
{
    return OverlayPlacement {};
}

} // namespace kx
