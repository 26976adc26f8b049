#pragma once

// The decisions of the canvas base pass that need no GL and no decoder: which slot picture the
// base shows, whether its layout is an identity, the crop in the drawn frame's orientation and the
// timing of matte requests. Pure functions, called on the render thread.

#include "project/model/SliceLook.h"

#include <array>
#include <cstdint>
#include <optional>

namespace kx {

// What video slot 0 holds when the base is drawn.
struct BaseSlotState {
    bool holdsLayerPath = false; // the slot's picture is of the base layer's source path
    std::optional<std::int64_t> frameTimeUs; // the picture's source time, when recorded
    bool hasDecodedFrame = false; // a picture of positive size with planes and a non-empty path
    std::int32_t slotQuarterTurns = 0; // quarter turns of the layer whose picture the slot holds
};

enum class BaseFrameChoice { SlotFrame, Black };

// Falls back when no fresh frame was taken for slot 0: the slot's picture stays up while it is
// close to the wanted source time (2 s) or of unknown time, or while the next clip is decoded
// (same path, or the same orientation); otherwise black.
BaseFrameChoice chooseBaseFallbackFrame(
    const BaseSlotState& slot, std::int64_t wantedSourceUs, std::int32_t quarterTurns);

// The layout needs no plate: centred, unscaled, unrotated and uncropped (0.0005 tolerance on crop).
bool isBaseLayoutIdentity(const SliceTransform& t, const CropRectF& crop, std::int32_t quarterTurns);

// The crop (left, top, right, bottom) expressed in the orientation of the drawn frame.
std::array<float, 4> cropForQuarterTurns(const CropRectF& crop, std::int32_t quarterTurns);

// Source time of a reversed clip on its mirrored frame grid; unchanged without reverse timing.
std::int64_t reverseMappedTimeUs(
    std::int64_t t, std::int64_t frameCount, std::int32_t fps, std::int64_t frameDurationUs);

// While playing, the next matte is requested whole frame intervals (at least 60 ms) ahead of the
// matte-local time `m`, bounded by `lastUs` (behind it when reversed); an unknown or implausible
// interval (outside 1..60,000 us) requests `m` itself.
std::int64_t matteLookAheadUs(std::int64_t m, std::int64_t lastUs, std::int64_t frameIntervalUs, bool reverse);

} // namespace kx
