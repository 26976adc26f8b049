// Reader of fx bundle "data.json" files: lenient on every member, strict only on the top level.
#include "render/fx/FxScript.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace kx {

namespace {

using Json = nlohmann::json;

double numberOr(const Json& object, const char* member, double fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(member);
    if (it == object.end() || !it->is_number())
        return fallback;
    return it->get<double>();
}

// Truncates toward zero into a 32-bit integer; values outside that range (and NaN) give `fallback`.
std::int32_t truncatedInt(double v, std::int32_t fallback)
{
    if (!std::isfinite(v))
        return fallback;
    const double t = std::trunc(v);
    if (t < static_cast<double>(std::numeric_limits<std::int32_t>::min())
        || t > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return fallback;
    return static_cast<std::int32_t>(t);
}

std::string stringOr(const Json& object, const char* member)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(member);
    if (it == object.end() || !it->is_string())
        return {};
    return it->get<std::string>();
}

void parseResizeSpec(const std::string& channel, const std::string& text, FxResizeSpec& spec)
{
    const Json inner = Json::parse(text, nullptr, false, false);
    if (!inner.is_object()) {
        spdlog::warn("fx script: malformed resize spec on channel '{}'", channel);
        return;
    }
    spec.start = static_cast<float>(numberOr(inner, "start", 0.0));
    spec.end = static_cast<float>(numberOr(inner, "end", 1.0));
    spec.present = true;
}

void parseValueMap(const Json& valueMap, FxEffectAdjust& adjust)
{
    for (auto it = valueMap.begin(); it != valueMap.end(); ++it) {
        const std::string& name = it.key();
        const Json& list = it.value();
        if (!list.is_array() || list.empty())
            continue;
        const Json& first = list.front();
        if (!first.is_object())
            continue;
        const auto firstValue = first.find("value");
        if (firstValue == first.end())
            continue;
        if (firstValue->is_string()) {
            const std::string& text = firstValue->get_ref<const std::string&>();
            if (name == "resizeX")
                parseResizeSpec(name, text, adjust.resizeX);
            else if (name == "resizeY")
                parseResizeSpec(name, text, adjust.resizeY);
            else
                adjust.textChannels[name] = text;
            continue;
        }
        if (!firstValue->is_number())
            continue;
        std::vector<FxKeyframe> keys;
        keys.reserve(list.size());
        for (const Json& element : list) {
            if (!element.is_object())
                continue;
            const auto v = element.find("value");
            if (v == element.end() || !v->is_number())
                continue;
            FxKeyframe k;
            k.time = static_cast<float>(numberOr(element, "time", 0.0));
            k.interpolateType = truncatedInt(numberOr(element, "interpolateType", 0.0), 0);
            k.value = static_cast<float>(v->get<double>());
            if (k.interpolateType != 0)
                spdlog::warn("fx script: non-linear interpolateType {} on channel '{}' falls back to linear",
                    k.interpolateType, name);
            keys.push_back(k);
        }
        std::stable_sort(keys.begin(), keys.end(),
            [](const FxKeyframe& a, const FxKeyframe& b) { return a.time < b.time; });
        adjust.channels[name] = std::move(keys);
    }
}

FxEffectAdjust parseAdjust(const Json& element)
{
    FxEffectAdjust adjust;
    if (!element.is_object())
        return adjust;
    adjust.id = stringOr(element, "id");
    const auto name = element.find("name");
    if (name != element.end() && name->is_string())
        adjust.kind = fxEffectKindFromName(name->get_ref<const std::string&>());
    const auto valueMap = element.find("valueMap");
    if (valueMap != element.end() && valueMap->is_object())
        parseValueMap(*valueMap, adjust);
    return adjust;
}

FxScriptLayer parseLayer(const Json& element)
{
    FxScriptLayer layer;
    if (!element.is_object())
        return layer;
    layer.localStart = static_cast<float>(numberOr(element, "localStart", 0.0));
    layer.length = static_cast<float>(numberOr(element, "length", 1.0));
    const std::int32_t blend = truncatedInt(numberOr(element, "blendMode", 0.0), 0);
    layer.blendMode = (blend >= 0 && blend <= 15) ? blend : 0;
    const auto adjusts = element.find("effectAdjusts");
    if (adjusts != element.end() && adjusts->is_array()) {
        layer.effectAdjusts.reserve(adjusts->size());
        for (const Json& a : *adjusts)
            layer.effectAdjusts.push_back(parseAdjust(a));
    }
    return layer;
}

void parseParams(const Json& list, std::vector<FxAdjustParam>& out)
{
    for (const Json& element : list) {
        FxAdjustParam param;
        param.key = stringOr(element, "key");
        if (param.key.empty())
            continue;
        param.min = numberOr(element, "min", 0.0);
        param.defaultValue = numberOr(element, "default", 1.0);
        param.max = numberOr(element, "max", 1.0);
        const auto refs = element.find("reference_adjusts");
        if (refs != element.end() && refs->is_array()) {
            for (const Json& r : *refs) {
                FxAdjustReference ref { stringOr(r, "id"), stringOr(r, "value") };
                if (!ref.id.empty() && !ref.value.empty())
                    param.referenceAdjusts.push_back(std::move(ref));
            }
        }
        out.push_back(std::move(param));
    }
}

} // namespace

FxEffectKind fxEffectKindFromName(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, FxEffectKind>, 14> kNames { {
        { "transform", fxkind::Transform },
        { "colorSeparation", fxkind::ColorSeparation },
        { "scanLineJitter", fxkind::ScanLineJitter },
        { "noise", fxkind::Noise },
        { "monoNoise", fxkind::MonoNoise },
        { "split", fxkind::Split },
        { "mask", fxkind::Mask },
        { "image", fxkind::Image },
        { "adjustment", fxkind::Adjustment },
        { "gaussianBlur", fxkind::GaussianBlur },
        { "filter", fxkind::Filter },
        { "filterAdjust", fxkind::FilterAdjust },
        { "shake", fxkind::Shake },
        { "zoomBlur", fxkind::ZoomBlur },
    } };
    for (const auto& [n, kind] : kNames)
        if (n == name)
            return kind;
    return fxkind::Unknown;
}

std::optional<FxScript> parseFxScript(std::string_view text, std::string_view id)
{
    const Json root = Json::parse(text.begin(), text.end(), nullptr, false, false);
    if (!root.is_object()) {
        spdlog::warn("fx script '{}': malformed data.json", id);
        return std::nullopt;
    }
    FxScript script;
    script.id = std::string(id);
    script.defaultLength = numberOr(root, "defaultLength", 3.0);
    script.minLength = numberOr(root, "minLength", 0.5);
    script.maxLength = numberOr(root, "maxLength", 3600.0);
    script.loopDefaultLength = numberOr(root, "loopDefaultLength", 0.0);
    script.loopMinLength = numberOr(root, "loopMinLength", 0.0);
    script.loopMaxLength = numberOr(root, "loopMaxLength", 0.0);
    const auto layers = root.find("layers");
    if (layers != root.end() && layers->is_array()) {
        script.layers.reserve(layers->size());
        for (const Json& element : *layers)
            script.layers.push_back(parseLayer(element));
    }
    const auto params = root.find("effect_adjust_params");
    if (params != root.end() && params->is_array())
        parseParams(*params, script.params);
    script.hasEffectAdjusts = std::any_of(script.layers.begin(), script.layers.end(),
        [](const FxScriptLayer& l) { return !l.effectAdjusts.empty(); });
    return script;
}

} // namespace kx
