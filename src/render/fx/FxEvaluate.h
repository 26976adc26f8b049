#pragma once

#include "render/fx/FxScript.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kx {

// One effect adjust of an active layer, sampled at one instant.
struct FxAdjustFrame {
    FxEffectKind kind = fxkind::Unknown;
    std::map<std::string, float> values; // every numeric channel, sampled and scaled
    std::string path;                    // absolute image path (UTF-8), "" when none
    std::string scaleType;
    FxResizeSpec resizeX;
    FxResizeSpec resizeY;
    float layerProgress = 0.f;
};

struct FxLayerFrame {
    std::int32_t blendMode = 0;
    std::vector<FxAdjustFrame> adjusts;
};

// The layers of a script active at one instant; no layers means nothing to draw.
struct FxFrame {
    std::vector<FxLayerFrame> layers;
    float localTimeSec = 0.f;
    std::int64_t localTimeUs = 0;
};

// Samples `script` at `progress` (0..1, clamped) of an fx window of `durationSec`, looping with
// `loopPeriodSec` (or the script's own loop length when that is 0). Pure; any thread.
FxFrame evaluateFxScript(const FxScript& script, float progress, double durationSec, double loopPeriodSec,
    const std::map<std::string, double>& params);

// Linear sampling of a time-sorted keyframe list; 0 for an empty list.
float sampleFxChannel(const std::vector<FxKeyframe>& keys, float x);

// Product of the user's parameter values bound to `channel` of `adjust`.
float fxParamScale(const FxScript& script, const std::map<std::string, double>& params, const FxEffectAdjust& adjust,
    const std::string& channel);

// `relative` joined below `bundleFolder` (both UTF-8); "" when either is empty, when `relative`
// is absolute or when the joined path would leave the bundle folder.
std::string resolveFxAssetPath(const std::string& bundleFolder, const std::string& relative);

} // namespace kx
