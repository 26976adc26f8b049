#include "render/compositor/LayerEffectPass.h"

#include "core/media/VideoFrameYuv420.h"
#include "project/catalog/FxTransitionNames.h"
#include "render/compositor/LayerStack.h"
#include "render/fx/FxScriptRegistry.h"

#include <algorithm>
#include <cmath>

namespace kx {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Window {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

std::optional<Window> bodyFxWindow(const AiEffectInfo& fx, std::int64_t layerDurationUs)
{
    if (layerDurationUs <= 0) {
        return std::nullopt;
    }
    double start = fx.startSec();
    start = std::isfinite(start) ? std::clamp(start, -1e9, 1e9) : 0.0;
    double d = fx.durationSec();
    d = std::isfinite(d) ? std::clamp(d, 0.0, 1e9) : 0.0;
    if (d == 0.0) {
        return Window { 0, layerDurationUs };
    }
    const std::int64_t s = std::llround(start * 1e6);
    const std::int64_t e = std::llround(d * 1e6);
    const Window w { std::clamp<std::int64_t>(s, 0, layerDurationUs),
        std::clamp<std::int64_t>(s + e, 0, layerDurationUs) };
    if (w.end <= w.start) {
        return std::nullopt;
    }
    return w;
}

bool usableItem(const RenderLayerItem& item)
{
    const VideoFrameYuv420* f = item.frame;
    return f != nullptr && f->width > 0 && f->height > 0 && !f->y.empty() && item.w > 0 && item.h > 0;
}

void copyItemFields(const RenderLayerItem& item, PlateDrawParams& p)
{
    p.frame = item.frame;
    p.layerFlag = item.layerFlag;
    p.dstX = item.x;
    p.dstY = item.y;
    p.dstW = item.w;
    p.dstH = item.h;
    p.rotationDeg = item.placement.rotationDeg;
    p.flipX = item.placement.flipX;
    p.flipY = item.placement.flipY;
    p.cropX0 = item.srcRect[0];
    p.cropY0 = item.srcRect[1];
    p.cropX1 = item.srcRect[2];
    p.cropY1 = item.srcRect[3];
    p.cropAngleRad = item.cropAngle;
    p.scaleMode = item.scaleMode;
    const bool rotated = item.placement.rotationDeg != 0.0f;
    if (rotated && item.placement.unrotWidth > 0 && item.placement.unrotHeight > 0) {
        p.workW = item.placement.unrotWidth;
        p.workH = item.placement.unrotHeight;
    } else {
        p.workW = item.w;
        p.workH = item.h;
    }
}

std::optional<PlateDrawParams> fxBranch(
    const FxParameters& fx, const RenderLayerItem& item, std::int64_t timeUs, std::int64_t layerStartUs)
{
    const std::int32_t kind = transition_matte::typeIdForName(fx.uniqueKey);
    const FxScript* script = nullptr;
    if (kind == kScriptFxKind) {
        script = FxScriptRegistry::instance().find(fx.uniqueKey);
        if (script == nullptr) {
            return std::nullopt;
        }
    }
    const std::int64_t startUs = std::llround(fx.localStart * 1e6) + layerStartUs;
    const std::int64_t durationUs = std::llround(fx.length * 1e6);
    if (durationUs <= 0 || timeUs < startUs || timeUs >= startUs + durationUs) {
        return std::nullopt;
    }
    const float progress = std::clamp(
        static_cast<float>(static_cast<double>(timeUs - startUs) / static_cast<double>(durationUs)), 0.0f, 1.0f);
    const auto intensityIt = fx.params.find("effect_adjust_intensity");
    PlateDrawParams p;
    copyItemFields(item, p);
    p.kind = kind;
    p.progress = progress;
    p.durationUs = durationUs;
    p.loopUs = std::llround(fx.loopLength * 1e6);
    p.intensity = intensityIt != fx.params.end() ? static_cast<float>(intensityIt->second) : 1.0f;
    if (script != nullptr) {
        FxFrame frame
            = evaluateFxScript(*script, progress, static_cast<double>(durationUs) / 1e6, fx.loopLength, fx.params);
        if (frame.layers.empty()) {
            return std::nullopt;
        }
        p.fxLayers = std::move(frame.layers);
        p.localTimeSec = frame.localTimeSec;
        p.localTimeUs = frame.localTimeUs;
    }
    return p;
}

std::optional<PlateDrawParams> bodyFxBranch(const std::optional<AiEffectInfo>& aiEffect, const RenderLayerItem& item,
    std::int64_t timeUs, std::int64_t layerStartUs, std::int64_t layerDurationUs, std::uint64_t cacheKey,
    double frameRate, std::int32_t width, std::int32_t height)
{
    if (!aiEffect || aiEffect->effectId().empty()) {
        return std::nullopt;
    }
    const std::optional<Window> window = bodyFxWindow(*aiEffect, layerDurationUs);
    if (!window) {
        return std::nullopt;
    }
    const std::int64_t t = timeUs - layerStartUs;
    if (t < window->start || t >= window->end) {
        return std::nullopt;
    }
    auto body = std::make_shared<BodyFxLayerParams>();
    body->cacheKey = cacheKey;
    body->effectId = aiEffect->effectId();
    body->params = aiEffect->params;
    body->timeSec = static_cast<double>(t - window->start) / 1e6;
    body->durationSec = static_cast<double>(window->end - window->start) / 1e6;
    body->quarterTurns = item.placement.quarterTurns;
    body->width = std::max(0, width);
    body->height = std::max(0, height);
    if (frameRate > 0.0) {
        const double r = std::isfinite(frameRate) ? std::clamp(frameRate, 1.0, 240.0) : 30.0;
        const double ptsSec = static_cast<double>(item.frame->ptsUs) / 1e6;
        body->frameIndex = (!std::isfinite(ptsSec) || ptsSec < 0.0) ? -1 : std::llround(std::min(1e15, r * ptsSec));
    }
    PlateDrawParams p;
    copyItemFields(item, p);
    p.kind = kScriptFxKind;
    p.bodyFx = std::move(body);
    return p;
}

} // namespace

IntRect rotateRectAround(const IntRect& rect, double degrees)
{
    const double a = degrees * kPi / 180.0;
    const double s = std::fabs(std::sin(a));
    const double c = std::fabs(std::cos(a));
    const auto newW = static_cast<std::int32_t>(std::lround(rect.h * s + rect.w * c));
    const auto newH = static_cast<std::int32_t>(std::lround(rect.h * c + rect.w * s));
    return { rect.x + rect.w / 2 - newW / 2, rect.y + rect.h / 2 - newH / 2, newW, newH };
}

IntRect applyLayerAnimation(const IntRect& rect, const LayerAnimationState& st, int canvasW, int canvasH)
{
    const bool identity = st.opacity == 1.0 && st.scale == 1.0 && st.rotationDeg == 0.0 && st.offsetX == 0.0
        && st.offsetY == 0.0 && st.offsetYLayer == 0.0 && !st.wipeEnabled;
    if (identity || canvasW <= 0 || canvasH <= 0) {
        return rect;
    }
    double k = st.scale;
    if (!std::isfinite(k) || k <= 0.0) {
        k = 1.0;
    }
    const double w = rect.w;
    const double h = rect.h;
    const double cw = canvasW;
    const double ch = canvasH;
    const auto newW = std::max<std::int32_t>(1, static_cast<std::int32_t>(w * k + 0.5));
    const auto newH = std::max<std::int32_t>(1, static_cast<std::int32_t>(h * k + 0.5));
    const double theta = st.rotationDeg * kPi / 180.0;
    const double px = -st.pivotX * (w * 0.5) / cw;
    const double py = -st.pivotY * (h * 0.5) / ch;
    const double mx = st.wipeEnabled ? (w / cw) * -st.wipeShiftX : 0.0;
    const double my = st.wipeEnabled ? (h / ch) * -st.wipeShiftY : 0.0;
    const double dx = (1.0 - std::cos(theta)) * px + py * std::sin(theta) + st.offsetX + mx;
    const double dy
        = (1.0 - std::cos(theta)) * py - px * std::sin(theta) + st.offsetY + my + (h / ch) * st.offsetYLayer;
    const auto newX = static_cast<std::int32_t>(std::lround(rect.x + w * 0.5 + dx * cw * k - newW * 0.5));
    const auto newY = static_cast<std::int32_t>(std::lround(rect.y + h * 0.5 - dy * ch * k - newH * 0.5));
    return { newX, newY, newW, newH };
}

std::uint64_t hashCacheKey(std::string_view a, std::string_view b)
{
    constexpr std::uint64_t kOffset = 14695981039346656037ULL;
    constexpr std::uint64_t kPrime = 1099511628211ULL;
    std::uint64_t h = kOffset;
    for (const char ch : a) {
        h ^= static_cast<unsigned char>(ch);
        h *= kPrime;
    }
    if (!b.empty()) {
        h *= kPrime; // zero separator byte
        for (const char ch : b) {
            h ^= static_cast<unsigned char>(ch);
            h *= kPrime;
        }
    }
    return h;
}

bool isBodyFxActiveAt(const std::optional<AiEffectInfo>& aiEffect, std::int64_t timeUs, std::int64_t layerStartUs,
    std::int64_t layerDurationUs)
{
    if (!aiEffect || aiEffect->effectId().empty()) {
        return false;
    }
    const std::optional<Window> w = bodyFxWindow(*aiEffect, layerDurationUs);
    const std::int64_t t = timeUs - layerStartUs;
    return w && t >= w->start && t < w->end;
}

std::optional<PlateDrawParams> makeRenderLayerItem(const std::vector<FxParameters>& fxList,
    const std::optional<AiEffectInfo>& aiEffect, const RenderLayerItem& renderItem, std::int64_t timeUs,
    std::int64_t layerStartUs, std::int64_t layerDurationUs, const std::string& sliceUuid, double frameRate,
    const std::string& sourcePath, std::int32_t width, std::int32_t height)
{
    if (!usableItem(renderItem)) {
        return std::nullopt;
    }
    if (!fxList.empty()) {
        return fxBranch(fxList.front(), renderItem, timeUs, layerStartUs);
    }
    if (!sliceUuid.empty()) {
        return bodyFxBranch(aiEffect, renderItem, timeUs, layerStartUs, layerDurationUs,
            hashCacheKey(sliceUuid, sourcePath), frameRate, width, height);
    }
    return std::nullopt;
}

} // namespace kx
