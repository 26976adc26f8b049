#include "project/helpers/Zoom.h"

#include "project/composition/CompositionLayer.h"
#include "project/model/VideoSlice.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

constexpr std::int32_t kZoomNone = 1000;
constexpr std::int32_t kZoomOut = 1001;
constexpr std::int32_t kZoomIn = 1002;
constexpr std::int32_t kPanLeft = 1003;
constexpr std::int32_t kPanRight = 1004;
constexpr std::int32_t kPanTop = 1005;
constexpr std::int32_t kPanBottom = 1006;

} // namespace

double easeProgress(std::int32_t kind, double x)
{
    if (std::isnan(x) || x >= 1.0)
        x = 1.0;
    else if (x < 0.0)
        x = 0.0;
    switch (kind) {
    case 1:
        return x * x * x;
    case 2:
        return 1.0 - (1.0 - x) * (1.0 - x) * (1.0 - x);
    case 3:
        return x * x * (3.0 - 2.0 * x);
    default:
        return x;
    }
}

std::int32_t zoomTypeForOrientation(std::int32_t zoomType, std::int32_t quarterTurns, bool mirror, bool flip)
{
    int x = 0;
    int y = 0;
    switch (zoomType) {
    case kPanLeft:
        x = 1;
        break;
    case kPanRight:
        x = -1;
        break;
    case kPanTop:
        y = 1;
        break;
    case kPanBottom:
        y = -1;
        break;
    default:
        return zoomType;
    }
    const int turns = ((quarterTurns % 4) + 4) % 4;
    for (int i = 0; i < turns; ++i) {
        const int nx = y;
        const int ny = -x;
        x = nx;
        y = ny;
    }
    if (mirror)
        x = -x;
    if (flip)
        y = -y;
    if (x > 0)
        return kPanLeft;
    if (x < 0)
        return kPanRight;
    return y > 0 ? kPanTop : kPanBottom;
}

CropRectF zoomCropRect(std::int32_t zoomType, double intensity, double progress, const CropRectF& rect)
{
    if (zoomType == kZoomNone)
        return rect;
    const double d = easeProgress(0, progress);
    const double z = std::max(1.0, 1.0 + 0.2 * intensity);
    const double width = rect.right - rect.left;
    const double height = rect.bottom - rect.top;
    double cx = 0.5 * (rect.left + rect.right);
    double cy = 0.5 * (rect.top + rect.bottom);
    double w;
    double h;
    if (zoomType == kZoomOut || zoomType == kZoomIn) {
        const double s = zoomType == kZoomOut ? z + (1.0 - z) * d : 1.0 + (z - 1.0) * d;
        w = width / s;
        h = height / s;
    } else {
        w = width / z;
        h = height / z;
        const double ox = (width - w) / 2.0;
        const double oy = (height - h) / 2.0;
        switch (zoomType) {
        case kPanLeft:
            cx = cx + ox - 2.0 * ox * d;
            break;
        case kPanRight:
            cx = cx - ox + 2.0 * ox * d;
            break;
        case kPanTop:
            cy = cy + oy - 2.0 * oy * d;
            break;
        case kPanBottom:
            cy = cy - oy + 2.0 * oy * d;
            break;
        default:
            break;
        }
    }
    return CropRectF { cx - w / 2.0, cy - h / 2.0, cx + w / 2.0, cy + h / 2.0, rect.angle };
}

void evaluateSliceAnimationAt(CompositionLayer& layer, std::int64_t t)
{
    const std::int64_t length = layer.endUs - layer.startUs;
    if (layer.mZoomType == kZoomNone || length <= 0)
        return;
    const double progress = static_cast<double>(t - layer.startUs) / static_cast<double>(length);
    const std::int32_t type = zoomTypeForOrientation(layer.mZoomType, layer.rotation, layer.isMirror, layer.isFlip);
    layer.mCropRectF = zoomCropRect(type, layer.zoomIntensity, progress, layer.mCropRectF);
}

} // namespace kx

namespace kx {

void VideoSlice::evaluateAnimationAt(CompositionLayer& layer, std::int64_t timelineTimeUs)
{
    evaluateSliceAnimationAt(layer, timelineTimeUs);
}

} // namespace kx
