#include "ui/preview/renderer/CanvasBaseRules.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

constexpr std::int64_t kHeldFrameWindowUs = 2'000'000;
constexpr double kCropTolerance = 0.0005;
constexpr std::int64_t kMatteLookAheadUs = 60'000;

int quarterTurnsMod4(std::int32_t q)
{
    return ((q % 4) + 4) % 4;
}

} // namespace

BaseFrameChoice chooseBaseFallbackFrame(
    const BaseSlotState& slot, std::int64_t wantedSourceUs, std::int32_t quarterTurns)
{
    if (slot.holdsLayerPath
        && (!slot.frameTimeUs || std::llabs(*slot.frameTimeUs - wantedSourceUs) <= kHeldFrameWindowUs))
        return BaseFrameChoice::SlotFrame;
    if (slot.hasDecodedFrame && (slot.holdsLayerPath || slot.slotQuarterTurns == quarterTurns))
        return BaseFrameChoice::SlotFrame;
    return BaseFrameChoice::Black;
}

bool isBaseLayoutIdentity(const SliceTransform& t, const CropRectF& c, std::int32_t quarterTurns)
{
    const bool transformIdentity = t.posXNorm == 0.5 && t.posYNorm == 0.5 && t.scale == 1.0 && t.scaleX == 1.0
        && t.scaleY == 1.0 && t.rotationDeg == 0.0 && quarterTurns == 0;
    const bool cropIdentity = std::abs(c.left) <= kCropTolerance && std::abs(c.top) <= kCropTolerance
        && std::abs(c.angle) <= kCropTolerance && std::abs(c.right - 1.0) <= kCropTolerance
        && std::abs(c.bottom - 1.0) <= kCropTolerance;
    return transformIdentity && cropIdentity;
}

std::array<float, 4> cropForQuarterTurns(const CropRectF& c, std::int32_t quarterTurns)
{
    const auto f = [](double v) { return static_cast<float>(v); };
    switch (quarterTurnsMod4(quarterTurns)) {
    case 1:
        return { f(c.top), f(1.0 - c.right), f(c.bottom), f(1.0 - c.left) };
    case 3:
        return { f(1.0 - c.bottom), f(c.left), f(1.0 - c.top), f(c.right) };
    default:
        return { f(c.left), f(c.top), f(c.right), f(c.bottom) };
    }
}

std::int64_t reverseMappedTimeUs(
    std::int64_t t, std::int64_t frameCount, std::int32_t fps, std::int64_t frameDurationUs)
{
    if (frameCount <= 0 || fps <= 0)
        return t;
    if (t < 0)
        return 0;
    const std::int64_t i = (t * fps + 500'000) / 1'000'000;
    return (frameCount - 1 - std::min(frameCount - 1, i)) * frameDurationUs;
}

std::int64_t matteLookAheadUs(std::int64_t m, std::int64_t lastUs, std::int64_t d, bool reverse)
{
    if (d < 1 || d > kMatteLookAheadUs)
        return m;
    const std::int64_t step = d * ((kMatteLookAheadUs + d - 1) / d);
    if (reverse)
        return std::min(m, std::max<std::int64_t>(0, m - step));
    return std::max(m, std::min(lastUs, m + step));
}

} // namespace kx
