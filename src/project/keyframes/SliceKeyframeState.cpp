#include "project/keyframes/SliceKeyframeState.h"

#include "project/composition/CompositionLayer.h"
#include "project/keyframes/KeyframeEvaluation.h"
#include "project/model/VideoSlice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace kx {
namespace {

constexpr double kRadPerDeg = std::numbers::pi / 180.0;

// AARRGGBB as the "RRGGBBAA" text keyframes store.
std::string rgbaHex(std::uint32_t argb)
{
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", (argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu, argb & 0xFFu,
        (argb >> 24) & 0xFFu);
    return text;
}

double roundTo6(double v)
{
    return std::round(v * 1e6) / 1e6;
}

} // namespace

Keyframe sliceKeyframeStateAt(std::span<const Keyframe> list, std::int64_t offsetUs, const VideoSlice& slice)
{
    CompositionLayer layer;
    layer.kind = slice.mediaInfo.type == media_type::Video ? layer_kind::Video : layer_kind::Photo;
    layer.opacity = static_cast<float>(slice.opacity);
    layer.volume = static_cast<float>(slice.volume);
    layer.transform = slice.transform;
    layer.borderWidth = slice.borderWidth;
    layer.borderColor = slice.borderColor;
    layer.blurModel = slice.blurModel;
    layer.mask = slice.mask;
    if (slice.filter)
        layer.setFilterAdjust(FilterAdjustments::fromList(*slice.filter), slice.filter->intensity);
    layer.filterPreviewDisabled = slice.filterPreviewDisabled;
    KeyframeList::applyInterpolatedAt(list, offsetUs, layer);

    Keyframe k;
    k.type = keyframe_kind::Visual;
    k.timeOffsetUs = offsetUs;
    const SliceTransform& t = layer.transform;
    k.positionX = t.posXNorm;
    k.positionY = t.posYNorm;
    k.centerX = t.posXNorm;
    k.centerY = t.posYNorm;
    k.scale = t.scale;
    k.scaleX = static_cast<float>(t.scaleX);
    k.scaleY = static_cast<float>(t.scaleY);
    k.panningScale = t.panningScaleCommitted;
    k.anchorPointX = t.anchorPointX01;
    k.anchorPointY = t.anchorPointY01;
    k.offsetX = t.offsetXBase375;
    k.offsetY = t.offsetYBase375;
    k.radians = t.rotationDeg * kRadPerDeg;
    k.alpha = layer.opacity;
    k.volume = layer.volume;
    k.borderModel.width = layer.borderWidth;
    k.borderModel.hexColor = rgbaHex(layer.borderColor);
    k.blur = layer.blurModel;
    k.mask = layer.mask;
    FilterAdjustments adjust;
    for (std::size_t i = 0; i < FilterAdjustments::kCount; ++i)
        adjust.values[i] = layer.filterAdjust[i];
    // A slice that never had filter values keeps its keyframes free of them.
    const bool keyed
        = std::any_of(list.begin(), list.end(), [](const Keyframe& f) { return f.filterAdjust.has_value(); });
    if (keyed || slice.filter || !adjust.isNeutral())
        k.filterAdjust = adjust;
    k.filterIntensity = roundTo6(layer.filterIntensity);
    return k;
}

} // namespace kx
