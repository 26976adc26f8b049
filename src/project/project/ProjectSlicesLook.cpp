// Look of video slices: opacity, blending, border, blur, background, keying, cutouts, masks,
// magnifier, mosaic, zoom, flips, scale mode, transform and crop.
#include "project/project/Project.h"
#include "project/storage/MaskShapeSize.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

bool isFinitePositive(double v)
{
    return std::isfinite(v) && v > 0.0;
}

// Keeps a mosaic's area in the proportions of its new shape: when the old scales followed the old
// shape (or the new shape is square), the shorter side keeps its scale and the other one follows
// the new shape's aspect.
void refitMosaicScales(SliceTransform& transform, const MosaicModel& oldMosaic, const MosaicModel& newMosaic)
{
    const double sx = transform.scaleX;
    const double sy = transform.scaleY;
    if (!isFinitePositive(sx) || !isFinitePositive(sy)) {
        return;
    }
    const auto [newW, newH] = resolveSvgMaskSize(newMosaic);
    const auto [oldW, oldH] = resolveSvgMaskSize(oldMosaic);
    const double aspect = static_cast<double>(newW) / static_cast<double>(newH);
    const bool square = newW == newH;
    const bool followedOld = std::abs(sx / sy - static_cast<double>(oldW) / static_cast<double>(oldH)) <= 0.001;
    if (!square && !followedOld) {
        return;
    }
    const double base = std::min(sx, sy);
    if (aspect >= 1.0) {
        transform.scaleX = aspect * base;
        transform.scaleY = base;
    } else {
        transform.scaleX = base;
        transform.scaleY = base / aspect;
    }
}

} // namespace

bool Project::setSliceOpacity(std::string_view uuid, double opacity)
{
    if (std::isnan(opacity)) {
        SPDLOG_WARN("setSliceOpacity: refusing NaN opacity [{}]", uuid);
        return false;
    }
    return editSlice(uuid, "setSliceOpacity", [&](VideoSlice& s) { s.opacity = std::clamp(opacity, 0.0, 1.0); });
}

bool Project::setSliceBlendMode(std::string_view uuid, BlendMode mode)
{
    return editSlice(uuid, "setSliceBlendMode", [&](VideoSlice& s) { s.blendMode = mode; });
}

bool Project::setSliceBorder(std::string_view uuid, std::int32_t width, std::uint32_t argb)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) {
        s.borderWidth = width;
        s.borderColor = argb;
    });
}

bool Project::setSliceBlur(std::string_view uuid, std::int32_t type, double radius, double centerX, double centerY)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) { s.blurModel = BlurState { type, radius, centerX, centerY }; });
}

bool Project::setSliceBackground(std::string_view uuid, const BackgroundSnapshot& background)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) { s.backgroundModel = background; });
}

bool Project::setSliceChroma(
    std::string_view uuid, double positionX, double positionY, std::int32_t intColor, double intensity, double spill)
{
    return editSlice(uuid, "setSliceChroma", [&](VideoSlice& s) {
        s.chroma = ChromaState { positionX, positionY, intColor, intensity, spill };
    });
}

bool Project::clearSliceChroma(std::string_view uuid)
{
    return editSlice(uuid, "clearSliceChroma", [](VideoSlice& s) { s.chroma.reset(); });
}

bool Project::setSliceCutout(std::string_view uuid, const std::string& masksDirectory,
    const std::string& fallbackMasksDirectory, double feather, double expand)
{
    return editSlice(uuid, "setSliceCutout", [&](VideoSlice& s) {
        s.videoCutoutInfo = CutoutState { masksDirectory, fallbackMasksDirectory, feather, expand };
    });
}

bool Project::clearSliceCutout(std::string_view uuid)
{
    return editSlice(uuid, "clearSliceCutout", [](VideoSlice& s) { s.videoCutoutInfo.reset(); });
}

bool Project::setSliceCutoutStroke(
    std::string_view uuid, std::int32_t type, double size, double distance, const std::string& hexColor)
{
    return editSlice(uuid, "setSliceCutoutStroke", [&](VideoSlice& s) {
        s.stroke = CutoutStrokeState { type, size, distance, hexColor };
    });
}

bool Project::clearSliceCutoutStroke(std::string_view uuid)
{
    return editSlice(uuid, "clearSliceCutoutStroke", [](VideoSlice& s) { s.stroke.reset(); });
}

bool Project::setSlicePhotoCutout(std::string_view uuid, const PhotoCutoutState& cutout)
{
    return editSlice(uuid, "setSlicePhotoCutout", [&](VideoSlice& s) { s.photoCutout = cutout; });
}

bool Project::clearSlicePhotoCutout(std::string_view uuid)
{
    return editSlice(uuid, "clearSlicePhotoCutout", [](VideoSlice& s) { s.photoCutout.reset(); });
}

bool Project::setSlicePhotoCutoutStroke(std::string_view uuid, const CutoutStrokeState& stroke)
{
    return editSlice(uuid, "setSlicePhotoCutoutStroke", [&](VideoSlice& s) { s.photoCutoutStroke = stroke; });
}

bool Project::clearSlicePhotoCutoutStroke(std::string_view uuid)
{
    return editSlice(uuid, "clearSlicePhotoCutoutStroke", [](VideoSlice& s) { s.photoCutoutStroke.reset(); });
}

std::optional<PhotoCutoutState> Project::slicePhotoCutout(std::string_view uuid) const
{
    const VideoSlice* slice = findVideoSlice(uuid);
    return slice != nullptr ? slice->photoCutout : std::nullopt;
}

std::optional<CutoutStrokeState> Project::slicePhotoCutoutStroke(std::string_view uuid) const
{
    const VideoSlice* slice = findVideoSlice(uuid);
    return slice != nullptr ? slice->photoCutoutStroke : std::nullopt;
}

bool Project::setSliceMask(std::string_view uuid, const MaskModel& mask)
{
    if (editSlice(uuid, nullptr, [&](VideoSlice& s) { s.mask = mask; })) {
        return true;
    }
    SubtitleItem* item = findSubtitleItem(uuid);
    if (item == nullptr) {
        return false;
    }
    item->mask = mask;
    markModified();
    return true;
}

bool Project::setSliceMagnifier(std::string_view uuid, const MagnifierModel& magnifier)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) { s.magnifier = magnifier; });
}

bool Project::setSliceMosaic(std::string_view uuid, const MosaicModel& mosaic)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) {
        const MosaicModel old = s.mosaic;
        s.mosaic = mosaic;
        if (s.mediaType() == media_type::Mosaic) {
            refitMosaicScales(s.transform, old, mosaic);
        }
    });
}

bool Project::setSliceZoom(std::string_view uuid, ZoomType type, float intensity)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) {
        s.mZoomType = toInt(type);
        s.zoomIntensity = intensity;
    });
}

bool Project::setSliceFlip(std::string_view uuid, bool flip)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) { s.isFlip = flip; });
}

bool Project::setSliceMirror(std::string_view uuid, bool mirror)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) { s.isMirror = mirror; });
}

bool Project::setSliceScaleMode(std::string_view uuid, std::int32_t mode)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) { s.scaleMode = mode; });
}

bool Project::setSliceTransform(std::string_view uuid, const SliceTransform& transform)
{
    if (editSlice(uuid, nullptr, [&](VideoSlice& s) { s.transform = transform; })) {
        return true;
    }
    SubtitleItem* item = findSubtitleItem(uuid);
    if (item == nullptr) {
        return false;
    }
    item->transform = transform;
    markModified();
    return true;
}

bool Project::setSliceCropRect(std::string_view uuid, const CropRectF& crop)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) { s.mCropRectF = crop; });
}

} // namespace kx
