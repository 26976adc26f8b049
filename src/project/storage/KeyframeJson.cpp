#include "project/storage/KeyframeJson.h"
#include "utils/json/JsonFile.h"

#include "project/storage/FilterJson.h"
#include "project/storage/JsonFields.h"
#include "project/storage/MaskJson.h"
#include "project/storage/SliceMediaJson.h"

#include <algorithm>

namespace kx {

using namespace jsonfield;

namespace {

constexpr std::int32_t kLargestInt32 = 2147483647;

// A curve number: integer, unsigned or floating; anything else (booleans included) is missing.
bool curveNumber(const Json& obj, std::string_view key, double& out)
{
    const Json* v = member(obj, key);
    if (!v || !v->is_number())
        return false;
    out = v->get<double>();
    return true;
}

bool curvePoint(const Json& obj, std::string_view key, CurvePoint& out)
{
    const Json* p = member(obj, key);
    return p && p->is_object() && curveNumber(*p, "x", out.x) && curveNumber(*p, "y", out.y);
}

bool readSegment(const Json& e, CurveSegment& s)
{
    if (!e.is_object())
        return false;
    if (!curveNumber(e, "start", s.start) || !curveNumber(e, "length", s.length))
        return false;
    if (!curvePoint(e, "fromPoint", s.fromPoint) || !curvePoint(e, "toPoint", s.toPoint)
        || !curvePoint(e, "controlPoint1", s.controlPoint1) || !curvePoint(e, "controlPoint2", s.controlPoint2))
        return false;
    return s.length > 0.0 && s.toPoint.x > s.fromPoint.x;
}

const Json& defaultKeyframeJson()
{
    static const Json value = [] {
        Json j;
        to_json(j, Keyframe {});
        return j;
    }();
    return value;
}

} // namespace

QList<CurveSegment> parseCurveSegments(std::string_view text, std::string* normalized)
{
    QList<CurveSegment> segments;
    if (normalized)
        normalized->clear();
    const Json parsed = parseJsonOrDiscarded(text);
    if (!parsed.is_array())
        return segments;
    Json kept = Json::array();
    for (const Json& e : parsed) {
        CurveSegment s;
        if (!readSegment(e, s))
            continue;
        segments.append(s);
        kept.push_back(e);
    }
    if (normalized && !segments.isEmpty())
        *normalized = kept.size() == parsed.size() ? std::string(text) : compactText(kept);
    return segments;
}

void Keyframe::normalizeInterpolation()
{
    if (interpolateType < 0 || interpolateType == kLargestInt32) {
        interpolateType = easing_code::None;
    } else if (interpolateType == easing_code::Custom) {
        std::string normalizedText;
        if (!parseCurveSegments(curvePoints, &normalizedText).isEmpty())
            curvePoints = std::move(normalizedText);
        else
            interpolateType = easing_code::None;
    }
    if (interpolateType != easing_code::Custom)
        curvePoints.clear();
    interpolation = (interpolateType >= 0 && interpolateType <= 3) ? interpolateType : 0;
}

void from_json(const nlohmann::json& j, Keyframe& k)
{
    k.type = int32Or(j, "type", 0);
    k.positionX = doubleOr(j, "positionX", 0.5);
    k.positionY = doubleOr(j, "positionY", 0.5);
    k.scale = doubleOr(j, "scale", 1.0);
    k.radians = doubleOr(j, "radians", 0.0);
    k.alpha = doubleOr(j, "alpha", 1.0);
    k.offsetX = doubleOr(j, "offsetX", 0.0);
    k.offsetY = doubleOr(j, "offsetY", 0.0);
    k.centerX = doubleOr(j, "centerX", 0.5);
    k.centerY = doubleOr(j, "centerY", 0.5);
    k.anchorPointX = doubleOr(j, "anchorPointX", 0.5);
    k.anchorPointY = doubleOr(j, "anchorPointY", 0.5);
    k.interpolateType = int32Or(j, "interpolateType", 0);
    k.timeOffsetUs = timeUsOr(j, "timeOffsetUs", 0);
    k.scaleX = floatOr(j, "scaleX", 1.0f);
    k.scaleY = floatOr(j, "scaleY", 1.0f);
    k.panningScale = doubleOr(j, "panningScale", 1.0);
    k.volume = floatOr(j, "volume", 1.0f);
    k.frameMaskScaleX = doubleOr(j, "frameMaskScaleX", 1.0);
    k.frameMaskScaleY = doubleOr(j, "frameMaskScaleY", 1.0);
    k.sizePercentX = doubleOr(j, "sizePercentX", 0.0);
    k.sizePercentY = doubleOr(j, "sizePercentY", 0.0);
    k.color = int32Or(j, "color", 0);
    k.strokeColor = int32Or(j, "strokeColor", 0);
    k.strokeWidth = doubleOr(j, "strokeWidth", 0.0);
    k.backgroundColor = int32Or(j, "backgroundColor", 0);
    k.backgroundRadius = doubleOr(j, "backgroundRadius", 0.0);
    k.shadowColor = int32Or(j, "shadowColor", 0);
    k.shadowRadius = doubleOr(j, "shadowRadius", 0.0);
    k.shadowOffsetX = doubleOr(j, "shadowOffsetX", 0.0);
    k.shadowOffsetY = doubleOr(j, "shadowOffsetY", 0.0);
    k.kern = doubleOr(j, "kern", 0.0);
    k.lineSpacingScale = doubleOr(j, "lineSpacingScale", 0.0);
    k.fontPointSize = doubleOr(j, "fontPointSize", 0.0);
    k.backgroundPaddingH = doubleOr(j, "backgroundPaddingH", 0.0);
    k.backgroundPaddingV = doubleOr(j, "backgroundPaddingV", 0.0);
    k.backgroundOffsetX = doubleOr(j, "backgroundOffsetX", 0.0);
    k.backgroundOffsetY = doubleOr(j, "backgroundOffsetY", 0.0);
    k.textBold = int32Or(j, "textBold", -1);
    k.textItalic = int32Or(j, "textItalic", -1);
    k.textUnderline = int32Or(j, "textUnderline", -1);
    k.textAlignment = int32Or(j, "textAlignment", -1);
    k.textListStyle = int32Or(j, "textListStyle", -1);
    k.textCase = int32Or(j, "textCase", -1);
    k.textAnchorBox = int32Or(j, "textAnchorBox", -1);
    k.textWidthBehavior = int32Or(j, "textWidthBehavior", -1);
    k.textWidthNorm = doubleOr(j, "textWidthNorm", 0.0);

    if (const Json* border = member(j, "borderModel"))
        readPlainBorder(*border, k.borderModel);
    if (const Json* mask = member(j, "mask"))
        from_json(*mask, k.mask);
    if (const Json* blur = member(j, "blur"))
        from_json(*blur, k.blur);
    if (const Json* curve = member(j, "curvePoints"); curve && (curve->is_object() || curve->is_array()))
        k.curvePoints = compactText(*curve);

    k.normalizeInterpolation();

    if (const Json* adjust = member(j, "filterAdjust"); adjust && adjust->is_object()) {
        FilterAdjustments a;
        from_json(*adjust, a);
        k.filterAdjust = a;
    } else {
        k.filterAdjust.reset();
    }
    k.filterIntensity = doubleOr(j, "filterIntensity", 1.0);
}

void to_json(nlohmann::json& j, const Keyframe& k)
{
    j = nlohmann::json::object();
    j["type"] = k.type;
    j["positionX"] = k.positionX;
    j["positionY"] = k.positionY;
    j["scale"] = k.scale;
    j["radians"] = k.radians;
    j["alpha"] = k.alpha;
    j["offsetX"] = k.offsetX;
    j["offsetY"] = k.offsetY;
    j["centerX"] = k.centerX;
    j["centerY"] = k.centerY;
    j["anchorPointX"] = k.anchorPointX;
    j["anchorPointY"] = k.anchorPointY;
    j["interpolateType"] = k.interpolateType;
    j["timeOffsetUs"] = k.timeOffsetUs;
    j["borderModel"] = plainBorderJson(k.borderModel);
    j["mask"] = k.mask;

    const auto putIfNot = [&](const char* key, double value, double def) {
        if (differs(value, def))
            j[key] = value;
    };
    const auto putFloatIfNot = [&](const char* key, float value, float def) {
        if (differs(value, def))
            j[key] = static_cast<double>(value);
    };
    const auto putIntIfNot = [&](const char* key, std::int32_t value, std::int32_t def) {
        if (value != def)
            j[key] = value;
    };
    const auto putSwitch = [&](const char* key, std::int32_t value) {
        if (value >= 0)
            j[key] = value;
    };
    putFloatIfNot("scaleX", k.scaleX, 1.0f);
    putFloatIfNot("scaleY", k.scaleY, 1.0f);
    putIfNot("panningScale", k.panningScale, 1.0);
    putFloatIfNot("volume", k.volume, 1.0f);
    putIfNot("frameMaskScaleX", k.frameMaskScaleX, 1.0);
    putIfNot("frameMaskScaleY", k.frameMaskScaleY, 1.0);
    putIfNot("sizePercentX", k.sizePercentX, 0.0);
    putIfNot("sizePercentY", k.sizePercentY, 0.0);
    putIntIfNot("color", k.color, 0);
    putIntIfNot("strokeColor", k.strokeColor, 0);
    putIfNot("strokeWidth", k.strokeWidth, 0.0);
    putIntIfNot("backgroundColor", k.backgroundColor, 0);
    putIfNot("backgroundRadius", k.backgroundRadius, 0.0);
    putIntIfNot("shadowColor", k.shadowColor, 0);
    putIfNot("shadowRadius", k.shadowRadius, 0.0);
    putIfNot("shadowOffsetX", k.shadowOffsetX, 0.0);
    putIfNot("shadowOffsetY", k.shadowOffsetY, 0.0);
    putIfNot("kern", k.kern, 0.0);
    putIfNot("lineSpacingScale", k.lineSpacingScale, 0.0);
    putIfNot("fontPointSize", k.fontPointSize, 0.0);
    putIfNot("backgroundPaddingH", k.backgroundPaddingH, 0.0);
    putIfNot("backgroundPaddingV", k.backgroundPaddingV, 0.0);
    putIfNot("backgroundOffsetX", k.backgroundOffsetX, 0.0);
    putIfNot("backgroundOffsetY", k.backgroundOffsetY, 0.0);
    putSwitch("textBold", k.textBold);
    putSwitch("textItalic", k.textItalic);
    putSwitch("textUnderline", k.textUnderline);
    putSwitch("textAlignment", k.textAlignment);
    putSwitch("textListStyle", k.textListStyle);
    putSwitch("textCase", k.textCase);
    putSwitch("textAnchorBox", k.textAnchorBox);
    putSwitch("textWidthBehavior", k.textWidthBehavior);
    putIfNot("textWidthNorm", k.textWidthNorm, 0.0);
    if (k.blur.type != 0 || differs(k.blur.radius, 30.0))
        j["blur"] = k.blur;
    if (k.interpolateType == easing_code::Custom && !k.curvePoints.empty()) {
        Json curve = parseJsonOrDiscarded(k.curvePoints);
        if (!curve.is_discarded())
            j["curvePoints"] = std::move(curve);
    }
    if (k.filterAdjust && !k.filterAdjust->isNeutral())
        j["filterAdjust"] = *k.filterAdjust;
    j["filterIntensity"] = k.filterIntensity;
}

void from_json(const nlohmann::json& j, KeyframeContext& c)
{
    if (const Json* original = member(j, "original"))
        from_json(*original, c.original);
    if (const Json* list = member(j, "keyframeArray"); list && list->is_array()) {
        std::vector<Keyframe> keyframes;
        keyframes.reserve(list->size());
        for (const Json& e : *list) {
            Keyframe k;
            from_json(e, k);
            keyframes.push_back(std::move(k));
        }
        std::sort(keyframes.begin(), keyframes.end(),
            [](const Keyframe& a, const Keyframe& b) { return a.timeOffsetUs < b.timeOffsetUs; });
        c.keyframeArray = std::move(keyframes);
    }
    const Json* grade = member(j, "windowsFilterGradeInNodes");
    c.windowsFilterGradeInNodes = grade && grade->is_boolean() && grade->get<bool>();
    if (const Json* info = member(j, "maskSVGInfo"); info && info->is_object())
        c.maskSVGInfo = compactText(*info);
}

void to_json(nlohmann::json& j, const KeyframeContext& c)
{
    j = nlohmann::json::object();
    j["original"] = c.original;
    if (!c.keyframeArray.empty()) {
        Json list = Json::array();
        for (const Keyframe& k : c.keyframeArray)
            list.push_back(k);
        j["keyframeArray"] = std::move(list);
        // Keyframes written by this program carry their own filter grade.
        j["windowsFilterGradeInNodes"] = true;
    }
    if (!c.maskSVGInfo.empty()) {
        Json info = parseJsonOrDiscarded(c.maskSVGInfo);
        if (!info.is_discarded())
            j["maskSVGInfo"] = std::move(info);
    }
}

bool KeyframeContext::isEmpty() const
{
    if (!keyframeArray.empty() || !maskSVGInfo.empty())
        return false;
    Json written;
    to_json(written, original);
    return written == defaultKeyframeJson();
}

} // namespace kx
