// Per-frame helpers of the export's frame assembly.

#include "export/ExportFrameHelpers.h"

#include "core/media/VideoFrameYuv420.h"
#include "render/compositor/LayerEffectPass.h"
#include "render/compositor/LayerStack.h"
#include "render/photo/RgbaPremulImage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace kx {

namespace {

bool near(double a, double b)
{
    return std::abs(a - b) <= 0.0005;
}

std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool isIdentityPlacement(const OverlayPlacement& p)
{
    return !p.flipX && !p.flipY && p.rotationDeg == 0.0f && p.quarterTurns == 0;
}

} // namespace

bool cropIsFull(const CropRectF& c)
{
    return near(c.left, 0.0) && near(c.top, 0.0) && near(c.right, 1.0) && near(c.bottom, 1.0) && near(c.angle, 0.0);
}

int cropOversizeOverlay(PhotoLayerItem& item, int canvasWidth, int canvasHeight, std::vector<std::uint8_t>& store)
{
    if (!item.pixels || (item.imageWidth <= kOversizeOverlayLimit && item.imageHeight <= kOversizeOverlayLimit))
        return 0;
    if (item.w != item.imageWidth || item.h != item.imageHeight || item.blendMode != 0
        || isMaskKindActive(item.mask.type) || isMaskKindActive(item.secondMask.type)
        || !isIdentityPlacement(item.placement))
        return 0;
    const int x0 = std::max(0, item.x);
    const int y0 = std::max(0, item.y);
    const int x1 = std::min(canvasWidth, item.x + item.w);
    const int y1 = std::min(canvasHeight, item.y + item.h);
    if (x1 <= x0 || y1 <= y0)
        return 2;
    const int w = x1 - x0;
    const int h = y1 - y0;
    store.resize(static_cast<std::size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* src = item.pixels
            + (static_cast<std::size_t>(y0 - item.y + row) * item.imageWidth + static_cast<std::size_t>(x0 - item.x))
                * 4;
        std::memcpy(store.data() + static_cast<std::size_t>(row) * w * 4, src, static_cast<std::size_t>(w) * 4);
    }
    item.pixels = store.data();
    item.imageWidth = w;
    item.imageHeight = h;
    item.x = x0;
    item.y = y0;
    item.w = w;
    item.h = h;
    return 1;
}

int cropOversizeText(TextLayerItem& item, int canvasWidth, int canvasHeight, std::vector<std::uint8_t>& store)
{
    PhotoLayerItem p;
    p.pixels = item.pixels;
    p.imageWidth = item.imageWidth;
    p.imageHeight = item.imageHeight;
    p.x = item.x;
    p.y = item.y;
    p.w = item.w;
    p.h = item.h;
    p.placement = item.placement;
    p.blendMode = item.blendMode;
    p.mask = item.mask;
    p.secondMask = item.secondMask;
    const int r = cropOversizeOverlay(p, canvasWidth, canvasHeight, store);
    if (r == 1) {
        item.pixels = p.pixels;
        item.imageWidth = p.imageWidth;
        item.imageHeight = p.imageHeight;
        item.x = p.x;
        item.y = p.y;
        item.w = p.w;
        item.h = p.h;
    }
    return r;
}

bool effectChainActive(const PlateDrawParams& params)
{
    return params.kind != kScriptFxKind || !params.fxLayers.empty() || params.bodyFx != nullptr;
}

bool frameHasAlpha(const VideoFrameYuv420& frame)
{
    return frame.width > 0 && frame.height > 0 && frame.strideA >= frame.width
        && frame.alpha.size() >= static_cast<std::size_t>(frame.strideA) * frame.height;
}

bool ExportLogLimiter::allow(std::atomic<std::int64_t>& lastMs, std::int64_t intervalMs)
{
    const std::int64_t now = steadyMs();
    std::int64_t last = lastMs.load(std::memory_order_relaxed);
    if (last != 0 && now - last < intervalMs)
        return false;
    return lastMs.compare_exchange_strong(last, now, std::memory_order_relaxed);
}

bool ExportLogLimiter::allow(std::int64_t intervalMs)
{
    static std::atomic<std::int64_t> cell { 0 };
    return allow(cell, intervalMs);
}

RgbaPremulImage packedFrameToRgbaOverlay(const VideoFrameYuv420& frame)
{
    RgbaPremulImage out;
    if (!frame.toPacked(out.pixels))
        return {};
    out.width = frame.width;
    out.height = frame.height;
    return out;
}

void reconcileAudioStates(std::map<std::string, ExportAudioSourceState>& states,
    const std::vector<std::pair<std::string, std::string>>& inputs, const std::string& defaultText, int count)
{
    for (auto it = states.begin(); it != states.end();) {
        const auto listed
            = std::find_if(inputs.begin(), inputs.end(), [&](const auto& in) { return in.first == it->first; });
        if (listed == inputs.end() || listed->second != it->second.path)
            it = states.erase(it);
        else
            ++it;
    }
    for (const auto& [label, path] : inputs) {
        if (states.count(label))
            continue;
        ExportAudioSourceState s;
        s.path = path;
        s.text = defaultText;
        s.count = count;
        states.emplace(label, std::move(s));
    }
}

std::int64_t reversedGridTimeUs(const ExportSegment& segment, std::int64_t timeUs)
{
    return segment.bakedReverseGrid.map(timeUs);
}

} // namespace kx
