#pragma once

// Per-layer placement and effect-pass decisions made for every visual layer of a composed frame:
// the rotated bounding box, the in/out animation applied to the layer rectangle, and the effect
// pass record (fx script, built-in fx or body effect) that the clip plate renderer carries out.
// Everything here is pure: no state, no locks, no logging.

#include "project/composition/LayerRecords.h"
#include "project/model/Effects.h"
#include "render/fx/FxEvaluate.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

struct VideoFrameYuv420;
struct RenderLayerItem;
struct MatteFrame;

struct IntRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;

    bool operator==(const IntRect&) const = default;
};

// Body-effect parameters of one layer at one instant, shared with the body-effect stage.
struct BodyFxLayerParams {
    std::uint64_t cacheKey = 0;
    std::string effectId;
    std::map<std::string, double> params;
    double timeSec = 0.0;
    double durationSec = 0.0;
    std::int64_t frameIndex = -1;
    std::int32_t quarterTurns = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Fx type of a scripted fx and of a body effect.
inline constexpr std::int32_t kScriptFxKind = 1000;

// One effect pass on a layer's plate. Move-only: it owns its layer list.
struct PlateDrawParams {
    const VideoFrameYuv420* frame = nullptr;
    const MatteFrame* fxMatte = nullptr; // attached by the caller when the layer has a matte
    std::int32_t kind = 0;
    std::vector<FxLayerFrame> fxLayers;
    float localTimeSec = 0.0f;
    std::int64_t localTimeUs = 0;
    float progress = 0.0f;
    std::int32_t layerFlag = 0;
    std::int64_t durationUs = 0;
    std::int64_t loopUs = 0;
    float intensity = 1.0f;
    std::int32_t dstX = 0;
    std::int32_t dstY = 0;
    std::int32_t dstW = 0;
    std::int32_t dstH = 0;
    float rotationDeg = 0.0f;
    std::int32_t workW = 0;
    std::int32_t workH = 0;
    bool flipX = false;
    bool flipY = false;
    float cropX0 = 0.0f;
    float cropY0 = 0.0f;
    float cropX1 = 1.0f;
    float cropY1 = 1.0f;
    float cropAngleRad = 0.0f;
    std::shared_ptr<BodyFxLayerParams> bodyFx;
    std::int32_t scaleMode = 2; // how the frame fits the destination: 0 contain, 1 cover, 2 stretch

    PlateDrawParams() = default;
    PlateDrawParams(PlateDrawParams&&) = default;
    PlateDrawParams& operator=(PlateDrawParams&&) = default;
    PlateDrawParams(const PlateDrawParams&) = delete;
    PlateDrawParams& operator=(const PlateDrawParams&) = delete;
};

// Bounding box of `rect` rotated by `degrees` about its centre.
IntRect rotateRectAround(const IntRect& rect, double degrees);

// `rect` moved and scaled by the evaluated layer animation (canvas pixels, y down).
IntRect applyLayerAnimation(const IntRect& rect, const LayerAnimationState& state, int canvasW, int canvasH);

// 64-bit FNV-1a of `a`, then (when `b` is not empty) a zero separator and `b`.
std::uint64_t hashCacheKey(std::string_view a, std::string_view b);

// True when the body effect is set and active at timeUs on a layer starting at layerStartUs.
bool isBodyFxActiveAt(const std::optional<AiEffectInfo>& aiEffect, std::int64_t timeUs, std::int64_t layerStartUs,
    std::int64_t layerDurationUs);

// The effect pass the layer needs at timeUs, or none. The first fx of the list wins over a body
// effect; the fx script registry is consulted for scripted fx.
std::optional<PlateDrawParams> makeRenderLayerItem(const std::vector<FxParameters>& fxList,
    const std::optional<AiEffectInfo>& aiEffect, const RenderLayerItem& renderItem, std::int64_t timeUs,
    std::int64_t layerStartUs, std::int64_t layerDurationUs, const std::string& sliceUuid, double frameRate,
    const std::string& sourcePath, std::int32_t width, std::int32_t height);

} // namespace kx
