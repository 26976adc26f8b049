#include "render/fx/FxEvaluate.h"

#include "utils/Paths.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace kx {

float sampleFxChannel(const std::vector<FxKeyframe>& keys, float x)
{
    if (keys.empty())
        return 0.f;
    if (x <= keys.front().time)
        return keys.front().value;
    if (x >= keys.back().time)
        return keys.back().value;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (keys[i].time < x)
            continue;
        const float dt = keys[i].time - keys[i - 1].time;
        if (dt <= 0.f)
            return keys[i].value;
        return keys[i - 1].value + (x - keys[i - 1].time) / dt * (keys[i].value - keys[i - 1].value);
    }
    return keys.back().value;
}

float fxParamScale(const FxScript& script, const std::map<std::string, double>& params, const FxEffectAdjust& adjust,
    const std::string& channel)
{
    float factor = 1.f;
    for (const FxAdjustParam& param : script.params) {
        const bool bound = std::any_of(param.referenceAdjusts.begin(), param.referenceAdjusts.end(),
            [&](const FxAdjustReference& r) { return r.id == adjust.id && r.value == channel; });
        if (!bound)
            continue;
        const auto it = params.find(param.key);
        const double v = it != params.end() ? it->second : param.defaultValue;
        factor *= static_cast<float>(v);
    }
    return factor;
}

std::string resolveFxAssetPath(const std::string& bundleFolder, const std::string& relative)
{
    if (bundleFolder.empty() || relative.empty())
        return {};
    const std::filesystem::path rel = utf8ToPath(relative);
    if (rel.has_root_name() || rel.has_root_directory())
        return {};
    const std::filesystem::path base = utf8ToPath(bundleFolder).lexically_normal();
    const std::filesystem::path joined = (base / rel).lexically_normal();
    const std::filesystem::path inside = joined.lexically_relative(base);
    if (inside.empty() || inside == "." || *inside.begin() == "..")
        return {};
    return pathToUtf8(joined);
}

FxFrame evaluateFxScript(const FxScript& script, float progress, double durationSec, double loopPeriodSec,
    const std::map<std::string, double>& params)
{
    FxFrame frame;
    double p = std::clamp(static_cast<double>(progress), 0.0, 1.0);
    if (std::isnan(p))
        p = 0.0;
    double elapsed = std::max(durationSec, 0.0) * p;
    double period = 0.0;
    if (loopPeriodSec > 0.001)
        period = loopPeriodSec;
    else if (script.loopDefaultLength > 0.001)
        period = script.loopDefaultLength;
    if (period > 0.0) {
        elapsed = std::fmod(elapsed, period);
        p = elapsed / period;
    }
    frame.localTimeSec = static_cast<float>(elapsed);
    frame.localTimeUs = static_cast<std::int64_t>(std::llround(elapsed * 1000000.0));

    for (const FxScriptLayer& layer : script.layers) {
        const double start = layer.localStart;
        const double len = layer.length;
        const bool active = len > 0.0 && p >= start && (p < start + len || start + len >= 1.0);
        if (!active)
            continue;
        const float w = static_cast<float>(std::clamp((p - start) / len, 0.0, 1.0));
        FxLayerFrame lf;
        lf.blendMode = layer.blendMode;
        lf.adjusts.reserve(layer.effectAdjusts.size());
        for (const FxEffectAdjust& adjust : layer.effectAdjusts) {
            FxAdjustFrame af;
            af.kind = adjust.kind;
            af.resizeX = adjust.resizeX;
            af.resizeY = adjust.resizeY;
            af.layerProgress = w;
            for (const auto& [name, keys] : adjust.channels)
                af.values.emplace(name, sampleFxChannel(keys, w) * fxParamScale(script, params, adjust, name));
            if (const auto it = adjust.textChannels.find("scaleType"); it != adjust.textChannels.end())
                af.scaleType = it->second;
            if (const auto it = adjust.textChannels.find("path"); it != adjust.textChannels.end())
                af.path = resolveFxAssetPath(script.bundlePath, it->second);
            lf.adjusts.push_back(std::move(af));
        }
        frame.layers.push_back(std::move(lf));
    }
    return frame;
}

} // namespace kx
