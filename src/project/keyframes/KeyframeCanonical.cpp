#include "project/keyframes/KeyframeCanonical.h"
#include "utils/json/JsonFile.h"

#include "project/storage/FilterJson.h"
#include "project/storage/KeyframeJson.h"
#include "project/storage/MaskJson.h"
#include "project/storage/SliceMediaJson.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace kx {

namespace {

using Json = nlohmann::json;

const Json* find(const Json& obj, const char* key)
{
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

double number(const Json& obj, const char* key, double fallback)
{
    const Json* v = find(obj, key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

// Integer members also take floating numbers (truncated toward zero) and booleans.
std::int64_t integer64(const Json& obj, const char* key, std::int64_t fallback)
{
    const Json* v = find(obj, key);
    if (!v)
        return fallback;
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    if (v->is_number_unsigned())
        return static_cast<std::int64_t>(std::min<std::uint64_t>(
            v->get<std::uint64_t>(), static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    if (v->is_number_float()) {
        const double d = v->get<double>();
        if (std::isnan(d))
            return 0;
        return static_cast<std::int64_t>(std::clamp(std::trunc(d), -9.2e18, 9.2e18));
    }
    if (v->is_boolean())
        return v->get<bool>() ? 1 : 0;
    return fallback;
}

std::int32_t integer(const Json& obj, const char* key, std::int32_t fallback)
{
    const std::int64_t v = integer64(obj, key, fallback);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// 32-bit float members: numbers and booleans.
float float32(const Json& obj, const char* key, float fallback)
{
    const Json* v = find(obj, key);
    if (v && v->is_number())
        return static_cast<float>(v->get<double>());
    if (v && v->is_boolean())
        return v->get<bool>() ? 1.0f : 0.0f;
    return fallback;
}

// Canonical colours are RRGGBBAA; the model holds AARRGGBB.
std::int32_t colour(const Json& obj, const char* key)
{
    const auto rgba = static_cast<std::uint32_t>(integer64(obj, key, 0));
    return static_cast<std::int32_t>(std::rotr(rgba, 8));
}

template <typename Read> void readSubObject(const Json& obj, const char* key, Read read)
{
    const Json* v = find(obj, key);
    if (!v || !v->is_object())
        return;
    try {
        read(*v);
    } catch (const Json::exception&) {
        // Keeps what was read before the bad member.
    }
}

const Json& defaultMaskJson()
{
    static const Json value = MaskModel {};
    return value;
}

} // namespace

Json writeKeyframe(const Keyframe& k)
{
    Json j = Json::object();
    j["timeOffsetUs"] = k.timeOffsetUs;
    j["type"] = k.type;
    j["positionX"] = k.positionX;
    j["positionY"] = k.positionY;
    j["scale"] = k.scale;
    j["radians"] = k.radians;
    j["alpha"] = k.alpha;
    j["volume"] = static_cast<double>(k.volume);
    j["offsetX"] = k.offsetX;
    j["offsetY"] = k.offsetY;
    j["centerX"] = k.centerX;
    j["centerY"] = k.centerY;
    j["anchorPointX"] = k.anchorPointX;
    j["anchorPointY"] = k.anchorPointY;
    j["interpolateType"] = k.interpolateType;
    if (k.scaleX != 1.0f)
        j["scaleX"] = static_cast<double>(k.scaleX);
    if (k.scaleY != 1.0f)
        j["scaleY"] = static_cast<double>(k.scaleY);
    if (k.panningScale != 1.0)
        j["panningScale"] = k.panningScale;
    if (k.sizePercentX != 0.0)
        j["sizePercentX"] = k.sizePercentX;
    if (k.sizePercentY != 0.0)
        j["sizePercentY"] = k.sizePercentY;
    if (k.frameMaskScaleX != 1.0 || k.frameMaskScaleY != 1.0)
        j["frameMask"] = Json { { "scaleX", k.frameMaskScaleX }, { "scaleY", k.frameMaskScaleY } };
    if (k.borderModel.width != 0.0 || k.borderModel.hexColor != "FFFFFFFF")
        j["borderModel"] = Json { { "hexColor", k.borderModel.hexColor }, { "width", k.borderModel.width } };
    if (const Json mask = k.mask; mask != defaultMaskJson())
        j["mask"] = mask;
    if (k.blur.type != 0 || k.blur.radius != 30.0) {
        j["blur"] = Json { { "type", k.blur.type }, { "radius", k.blur.radius }, { "centerX", k.blur.centerX },
            { "centerY", k.blur.centerY } };
    }
    if (k.interpolateType == easing_code::Custom && !k.curvePoints.empty()) {
        const Json curve = parseJsonOrDiscarded(k.curvePoints);
        if (!curve.is_discarded())
            j["curvePoints"] = curve;
    }
    if (k.filterAdjust && !k.filterAdjust->isNeutral())
        j["filterAdjust"] = *k.filterAdjust;
    j["filterIntensity"] = k.filterIntensity;
    return j;
}

Json writeKeyframeArray(const std::vector<Keyframe>& list)
{
    Json array = Json::array();
    for (const Keyframe& k : list) {
        if (k.timeOffsetUs >= 0)
            array.push_back(writeKeyframe(k));
    }
    return array;
}

Json writeKeyframeOriginal(const SliceTransform& t, double alpha, double volume, std::int32_t type)
{
    Json j = Json::object();
    j["positionX"] = t.posXNorm;
    j["positionY"] = t.posYNorm;
    j["centerX"] = t.posXNorm;
    j["centerY"] = t.posYNorm;
    if (t.scale != 1.0)
        j["scale"] = t.scale;
    if (t.scaleX != 1.0)
        j["scaleX"] = t.scaleX;
    if (t.scaleY != 1.0)
        j["scaleY"] = t.scaleY;
    j["radians"] = t.rotationDeg * std::numbers::pi / 180.0;
    j["alpha"] = alpha;
    j["volume"] = volume;
    j["anchorPointX"] = t.anchorPointX01;
    j["anchorPointY"] = t.anchorPointY01;
    j["offsetX"] = t.offsetXBase375;
    j["offsetY"] = t.offsetYBase375;
    j["type"] = type;
    j["timeOffsetUs"] = 0;
    j["interpolateType"] = 0;
    j["frameMask"] = Json { { "scaleX", 1 }, { "scaleY", 1 } };
    if (t.gridPosition != -1)
        j["gridPosition"] = t.gridPosition;
    if (t.panningScaleCommitted != 1.0)
        j["panningScale"] = t.panningScaleCommitted;
    return j;
}

bool readKeyframe(const Json& json, Keyframe& k)
{
    k = Keyframe {};
    const Json* time = find(json, "timeOffsetUs");
    if (!time || !time->is_number())
        return false;
    k.timeOffsetUs = integer64(json, "timeOffsetUs", 0);

    k.type = integer(json, "type", 0);
    k.positionX = number(json, "positionX", 0.5);
    k.positionY = number(json, "positionY", 0.5);
    k.centerX = number(json, "centerX", 0.5);
    k.centerY = number(json, "centerY", 0.5);
    k.anchorPointX = number(json, "anchorPointX", 0.5);
    k.anchorPointY = number(json, "anchorPointY", 0.5);
    k.scale = number(json, "scale", 1.0);
    k.alpha = number(json, "alpha", 1.0);
    k.panningScale = number(json, "panningScale", 1.0);
    k.filterIntensity = number(json, "filterIntensity", 1.0);
    k.radians = number(json, "radians", 0.0);
    k.offsetX = number(json, "offsetX", 0.0);
    k.offsetY = number(json, "offsetY", 0.0);
    k.sizePercentX = number(json, "sizePercentX", 0.0);
    k.sizePercentY = number(json, "sizePercentY", 0.0);
    k.scaleX = float32(json, "scaleX", 1.0f);
    k.scaleY = float32(json, "scaleY", 1.0f);
    k.volume = float32(json, "volume", 1.0f);

    k.interpolateType = integer(json, "interpolateType", 0);
    if (const Json* curve = find(json, "curvePoints"); curve && (curve->is_object() || curve->is_array()))
        k.curvePoints = curve->dump(-1, ' ', false, Json::error_handler_t::replace);
    k.normalizeInterpolation();

    readSubObject(json, "borderModel", [&](const Json& v) { readPlainBorder(v, k.borderModel); });
    readSubObject(json, "mask", [&](const Json& v) { from_json(v, k.mask); });
    readSubObject(json, "blur", [&](const Json& v) { from_json(v, k.blur); });
    if (const Json* frameMask = find(json, "frameMask"); frameMask && frameMask->is_object()) {
        k.frameMaskScaleX = number(*frameMask, "scaleX", 1.0);
        k.frameMaskScaleY = number(*frameMask, "scaleY", 1.0);
    } else {
        k.frameMaskScaleX = number(json, "frameMaskScaleX", 1.0);
        k.frameMaskScaleY = number(json, "frameMaskScaleY", 1.0);
    }

    k.color = colour(json, "color");
    k.strokeColor = colour(json, "strokeColor");
    k.backgroundColor = colour(json, "backgroundColor");
    k.shadowColor = colour(json, "shadowColor");
    k.strokeWidth = number(json, "strokeWidth", 0.0);
    k.shadowOffsetX = number(json, "shadowOffsetX", 0.0);
    k.shadowOffsetY = number(json, "shadowOffsetY", 0.0);
    k.kern = number(json, "kern", 0.0);
    k.backgroundPaddingH = number(json, "backgroundPaddingH", 0.0);
    k.backgroundPaddingV = number(json, "backgroundPaddingV", 0.0);
    k.backgroundOffsetX = number(json, "backgroundOffsetX", 0.0);
    k.backgroundOffsetY = number(json, "backgroundOffsetY", 0.0);
    k.backgroundRadius = number(json, "backgroundRadius", 0.0) * 100.0;
    k.shadowRadius = number(json, "shadowRadius", 0.0) * 100.0;
    k.lineSpacingScale = number(json, "lineSpacingScale", 0.0);
    if (k.lineSpacingScale == 0.0 && find(json, "lineHeightMultipleByFontSize"))
        k.lineSpacingScale = number(json, "lineHeightMultipleByFontSize", 1.0) - 1.0;
    k.fontPointSize = number(json, "windowsFontPointSize", 0.0);
    k.textBold = integer(json, "windowsTextBold", -1);
    k.textItalic = integer(json, "windowsTextItalic", -1);
    k.textUnderline = integer(json, "windowsTextUnderline", -1);
    k.textAlignment = integer(json, "windowsTextAlignment", -1);
    k.textListStyle = integer(json, "windowsTextListStyle", -1);
    k.textCase = integer(json, "windowsTextCase", -1);
    k.textAnchorBox = integer(json, "windowsTextAnchorBox", -1);
    k.textWidthBehavior = integer(json, "windowsTextWidthBehavior", -1);
    k.textWidthNorm = number(json, "windowsTextWidthNorm", 0.0);

    if (const Json* adjust = find(json, "filterAdjust"); adjust && adjust->is_object()) {
        FilterAdjustments a;
        try {
            from_json(*adjust, a);
        } catch (const Json::exception&) {
            // Keeps the values read before the bad member.
        }
        k.filterAdjust = a;
    }
    return true;
}

KeyframeContext readKeyframeContext(const Json& itemJson)
{
    KeyframeContext context;
    const Json* ctx = find(itemJson, "keyframeContext");
    if (!ctx || !ctx->is_object())
        return context;
    if (const Json* original = find(*ctx, "original"); original && original->is_object()) {
        Json copy = *original;
        if (!copy.contains("timeOffsetUs"))
            copy["timeOffsetUs"] = 0;
        Keyframe k;
        if (readKeyframe(copy, k))
            context.original = std::move(k);
    }
    const Json* array = find(*ctx, "keyframeArray");
    if (!array || !array->is_array())
        array = find(*ctx, "animatorParameters");
    if (array && array->is_array()) {
        std::size_t malformed = 0;
        for (const Json& element : *array) {
            Keyframe k;
            if (readKeyframe(element, k))
                context.keyframeArray.push_back(std::move(k));
            else
                ++malformed;
        }
        if (malformed != 0)
            SPDLOG_TRACE("KxIosTranslator: skipped {} malformed keyframeArray elements", malformed);
        std::stable_sort(context.keyframeArray.begin(), context.keyframeArray.end(),
            [](const Keyframe& a, const Keyframe& b) { return a.timeOffsetUs < b.timeOffsetUs; });
    }
    if (const Json* info = find(*ctx, "maskSVGInfo"); info && info->is_object())
        context.maskSVGInfo = info->dump(-1, ' ', false, Json::error_handler_t::replace);
    return context;
}

CanonicalOriginal readKeyframeOriginal(const Json& itemJson)
{
    CanonicalOriginal o;
    const Json* ctx = find(itemJson, "keyframeContext");
    const Json* original = ctx ? find(*ctx, "original") : nullptr;
    if (!ctx || !ctx->is_object() || !original || !original->is_object())
        return o;
    const Json& j = *original;
    o.hasOriginal = true;
    o.hasPosition = j.contains("positionX") || j.contains("positionY");
    o.hasCenter = j.contains("centerX") || j.contains("centerY");
    o.hasAnchorPointX = j.contains("anchorPointX");
    o.hasAnchorPointY = j.contains("anchorPointY");
    o.positionX = number(j, "positionX", 0.5);
    o.positionY = number(j, "positionY", 0.5);
    o.centerX = number(j, "centerX", o.positionX);
    o.centerY = number(j, "centerY", o.positionY);
    o.scale = number(j, "scale", 1.0);
    o.scaleX = number(j, "scaleX", 1.0);
    o.scaleY = number(j, "scaleY", 1.0);
    o.radians = number(j, "radians", 0.0);
    o.alpha = number(j, "alpha", 1.0);
    o.volume = number(j, "volume", 1.0);
    o.anchorPointX = number(j, "anchorPointX", 0.5);
    o.anchorPointY = number(j, "anchorPointY", 0.5);
    o.offsetX = number(j, "offsetX", 0.0);
    o.offsetY = number(j, "offsetY", 0.0);
    o.panningScale = number(j, "panningScale", 1.0);
    o.gridPosition = integer(j, "gridPosition", -1);
    o.pipBaseRectVersion = integer(j, "pipBaseRectVersion", 2);
    return o;
}

} // namespace kx
