#include "project/keyframes/KeyframeEvaluation.h"

#include "project/composition/CompositionLayer.h"
#include "project/keyframes/KeyframeEasing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kx {

namespace {

constexpr double kDegPerRad = 180.0 / std::numbers::pi;

double lerp(double a, double b, double e)
{
    return a + (b - a) * e;
}

std::int32_t roundToInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<std::int32_t>(std::lround(std::clamp(v, -2147483648.0, 2147483647.0)));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::uint32_t argb(std::int32_t keyed)
{
    return static_cast<std::uint32_t>(keyed);
}

const FilterAdjustments& zeroAdjustments()
{
    static const FilterAdjustments zeros;
    return zeros;
}

void setTransformExact(SliceTransform& t, const Keyframe& k)
{
    t.posXNorm = k.positionX;
    t.posYNorm = k.positionY;
    t.scale = k.scale;
    t.scaleX = k.scaleX;
    t.scaleY = k.scaleY;
    t.panningScaleCommitted = k.panningScale;
    t.anchorPointX01 = k.anchorPointX;
    t.anchorPointY01 = k.anchorPointY;
    t.offsetXBase375 = k.offsetX;
    t.offsetYBase375 = k.offsetY;
    t.rotationDeg = k.radians * kDegPerRad;
}

void setTransformBlend(SliceTransform& t, const Keyframe& a, const Keyframe& b, double e)
{
    t.posXNorm = lerp(a.positionX, b.positionX, e);
    t.posYNorm = lerp(a.positionY, b.positionY, e);
    t.scale = lerp(a.scale, b.scale, e);
    t.scaleX = lerp(static_cast<double>(a.scaleX), static_cast<double>(b.scaleX), e);
    t.scaleY = lerp(static_cast<double>(a.scaleY), static_cast<double>(b.scaleY), e);
    t.panningScaleCommitted = lerp(a.panningScale, b.panningScale, e);
    t.anchorPointX01 = lerp(a.anchorPointX, b.anchorPointX, e);
    t.anchorPointY01 = lerp(a.anchorPointY, b.anchorPointY, e);
    t.offsetXBase375 = lerp(a.offsetX, b.offsetX, e);
    t.offsetYBase375 = lerp(a.offsetY, b.offsetY, e);
    t.rotationDeg = lerp(a.radians, b.radians, e) * kDegPerRad;
}

void blendMask(MaskModel& m, const MaskModel& a, const MaskModel& b, double e)
{
    m.type = b.type;
    m.isForward = b.isForward;
    m.flipHorizontal = b.flipHorizontal;
    m.flipVertical = b.flipVertical;
    const bool both = a.type != 0 && b.type != 0;
    const auto mix = [&](double MaskModel::*field) { m.*field = both ? lerp(a.*field, b.*field, e) : b.*field; };
    mix(&MaskModel::centerX);
    mix(&MaskModel::centerY);
    mix(&MaskModel::radius);
    mix(&MaskModel::cornerRadius);
    mix(&MaskModel::areaWidth);
    mix(&MaskModel::areaHeight);
    mix(&MaskModel::rotation);
    mix(&MaskModel::spread);
    mix(&MaskModel::scaleX);
    mix(&MaskModel::scaleY);
    m.maskPath = blendMaskPath(a.maskPath, b.maskPath, e);
}

// Text style values: a keyed value replaces the current one.
void setTextStyleExact(TextLayerStyle& s, const Keyframe& k)
{
    if (k.color != 0)
        s.fillColor = argb(k.color);
    if (k.strokeColor != 0)
        s.strokeColor = argb(k.strokeColor);
    if (k.strokeWidth != 0.0)
        s.strokeWidth = k.strokeWidth;
    if (k.backgroundColor != 0)
        s.backgroundColor = argb(k.backgroundColor);
    if (k.backgroundRadius != 0.0)
        s.backgroundRadius = roundToInt(k.backgroundRadius);
    if (k.shadowColor != 0)
        s.shadowColor = argb(k.shadowColor);
    if (k.shadowRadius != 0.0)
        s.shadowBlur = roundToInt(k.shadowRadius);
    if (k.shadowOffsetX != 0.0)
        s.shadowOffsetX = k.shadowOffsetX;
    if (k.shadowOffsetY != 0.0)
        s.shadowOffsetY = k.shadowOffsetY;
    if (k.kern != 0.0)
        s.letterSpacing = roundToInt(k.kern);
    if (k.lineSpacingScale != 0.0)
        s.lineHeight = roundToInt(k.lineSpacingScale * 100.0);
    if (k.fontPointSize != 0.0)
        s.fontPointSize = k.fontPointSize;
    if (k.backgroundPaddingH != 0.0)
        s.backgroundPaddingX = k.backgroundPaddingH;
    if (k.backgroundPaddingV != 0.0)
        s.backgroundPaddingY = k.backgroundPaddingV;
    if (k.backgroundOffsetX != 0.0)
        s.backgroundOffsetX = k.backgroundOffsetX;
    if (k.backgroundOffsetY != 0.0)
        s.backgroundOffsetY = k.backgroundOffsetY;
}

void setTextStyleBlend(TextLayerStyle& s, const Keyframe& a, const Keyframe& b, double e)
{
    const auto colour = [e](std::int32_t ka, std::int32_t kb, std::uint32_t current) {
        const std::uint32_t ca = ka != 0 ? argb(ka) : current;
        const std::uint32_t cb = kb != 0 ? argb(kb) : current;
        return blendArgb(ca, cb, e);
    };
    const auto number = [e](double ka, double kb, double current) {
        return lerp(ka != 0.0 ? ka : current, kb != 0.0 ? kb : current, e);
    };
    s.fillColor = colour(a.color, b.color, s.fillColor);
    s.strokeColor = colour(a.strokeColor, b.strokeColor, s.strokeColor);
    s.backgroundColor = colour(a.backgroundColor, b.backgroundColor, s.backgroundColor);
    s.shadowColor = colour(a.shadowColor, b.shadowColor, s.shadowColor);
    s.strokeWidth = number(a.strokeWidth, b.strokeWidth, s.strokeWidth);
    s.shadowOffsetX = number(a.shadowOffsetX, b.shadowOffsetX, s.shadowOffsetX);
    s.shadowOffsetY = number(a.shadowOffsetY, b.shadowOffsetY, s.shadowOffsetY);
    s.fontPointSize = number(a.fontPointSize, b.fontPointSize, s.fontPointSize);
    s.backgroundPaddingX = number(a.backgroundPaddingH, b.backgroundPaddingH, s.backgroundPaddingX);
    s.backgroundPaddingY = number(a.backgroundPaddingV, b.backgroundPaddingV, s.backgroundPaddingY);
    s.backgroundOffsetX = number(a.backgroundOffsetX, b.backgroundOffsetX, s.backgroundOffsetX);
    s.backgroundOffsetY = number(a.backgroundOffsetY, b.backgroundOffsetY, s.backgroundOffsetY);
    s.backgroundRadius = roundToInt(number(a.backgroundRadius, b.backgroundRadius, s.backgroundRadius));
    s.shadowBlur = roundToInt(number(a.shadowRadius, b.shadowRadius, s.shadowBlur));
    s.letterSpacing = roundToInt(number(a.kern, b.kern, s.letterSpacing));
    const double lineA = a.lineSpacingScale != 0.0 ? a.lineSpacingScale * 100.0 : s.lineHeight;
    const double lineB = b.lineSpacingScale != 0.0 ? b.lineSpacingScale * 100.0 : s.lineHeight;
    s.lineHeight = roundToInt(lerp(lineA, lineB, e));
}

// Decoration switches turn on when any keyframe in play keys a value of theirs; never off.
void raiseEnableFlags(TextLayerStyle& s, const Keyframe& k)
{
    if (k.strokeColor != 0 || k.strokeWidth != 0.0)
        s.borderEnabled = true;
    if (k.shadowColor != 0 || k.shadowRadius != 0.0 || k.shadowOffsetX != 0.0 || k.shadowOffsetY != 0.0)
        s.shadowEnabled = true;
    if (k.backgroundColor != 0 || k.backgroundRadius != 0.0 || k.backgroundPaddingH != 0.0
        || k.backgroundPaddingV != 0.0 || k.backgroundOffsetX != 0.0 || k.backgroundOffsetY != 0.0)
        s.backgroundEnabled = true;
}

void applyExact(const Keyframe& k, CompositionLayer& layer)
{
    layer.opacity = static_cast<float>(k.alpha);
    layer.volume = k.volume;
    setTransformExact(layer.transform, k);
    layer.mask = k.mask;
    if (layer.kind == layer_kind::Text) {
        layer.textStyle.posXNorm = k.positionX;
        layer.textStyle.posYNorm = k.positionY;
    } else {
        layer.borderWidth = roundToInt(k.borderModel.width);
        layer.borderColor = parseRgbaHex8(k.borderModel.hexColor, layer.borderColor);
        layer.blurModel.type = k.blur.type;
        layer.blurModel.radius = k.blur.radius;
        layer.blurModel.centerX = k.blur.centerX;
        layer.blurModel.centerY = k.blur.centerY;
        if (!layer.filterPreviewDisabled)
            layer.applyFilterAdjust(k.filterAdjust ? *k.filterAdjust : zeroAdjustments(), k.filterIntensity);
    }
    setTextStyleExact(layer.textStyle, k);
    raiseEnableFlags(layer.textStyle, k);
}

void applyBlend(const Keyframe& a, const Keyframe& b, double e, CompositionLayer& layer)
{
    layer.opacity = static_cast<float>(lerp(a.alpha, b.alpha, e));
    layer.volume = static_cast<float>(lerp(a.volume, b.volume, e));
    setTransformBlend(layer.transform, a, b, e);
    blendMask(layer.mask, a.mask, b.mask, e);
    if (layer.kind == layer_kind::Text) {
        layer.textStyle.posXNorm = lerp(a.positionX, b.positionX, e);
        layer.textStyle.posYNorm = lerp(a.positionY, b.positionY, e);
    } else {
        layer.borderWidth = roundToInt(lerp(a.borderModel.width, b.borderModel.width, e));
        const std::uint32_t ca = parseRgbaHex8(a.borderModel.hexColor, layer.borderColor);
        const std::uint32_t cb = parseRgbaHex8(b.borderModel.hexColor, ca);
        layer.borderColor = blendArgb(ca, cb, e);
        layer.blurModel.type = a.blur.type == b.blur.type ? a.blur.type : (e < 0.5 ? a.blur.type : b.blur.type);
        layer.blurModel.radius = lerp(a.blur.radius, b.blur.radius, e);
        layer.blurModel.centerX = lerp(a.blur.centerX, b.blur.centerX, e);
        layer.blurModel.centerY = lerp(a.blur.centerY, b.blur.centerY, e);
        if (!layer.filterPreviewDisabled) {
            const FilterAdjustments& fa = a.filterAdjust ? *a.filterAdjust : zeroAdjustments();
            const FilterAdjustments& fb = b.filterAdjust ? *b.filterAdjust : zeroAdjustments();
            FilterAdjustments mixed;
            for (std::size_t i = 0; i < FilterAdjustments::kCount; ++i)
                mixed.values[i] = lerp(fa.values[i], fb.values[i], e);
            layer.applyFilterAdjust(mixed, lerp(a.filterIntensity, b.filterIntensity, e));
        }
    }
    setTextStyleBlend(layer.textStyle, a, b, e);
    raiseEnableFlags(layer.textStyle, a);
    raiseEnableFlags(layer.textStyle, b);
}

// Text switches hold from the keyframe that set them until another keyframe sets them again.
void applyStickyText(std::span<const Keyframe> list, std::size_t from, std::size_t first, CompositionLayer& layer)
{
    TextLayerStyle& s = layer.textStyle;
    const auto find = [&](std::int32_t Keyframe::*field) -> std::optional<std::int32_t> {
        for (std::size_t k = from + 1; k-- > first;) {
            if (list[k].*field >= 0)
                return list[k].*field;
        }
        return std::nullopt;
    };
    if (const auto v = find(&Keyframe::textBold)) {
        s.bold = *v != 0;
        s.fontStyle.clear();
    }
    if (const auto v = find(&Keyframe::textItalic))
        s.italic = *v != 0;
    if (const auto v = find(&Keyframe::textUnderline))
        s.underline = *v != 0;
    if (const auto v = find(&Keyframe::textAlignment))
        s.alignment = *v;
    if (const auto v = find(&Keyframe::textListStyle))
        s.listStyle = *v;
    if (const auto v = find(&Keyframe::textCase))
        s.textCase = *v;
    if (const auto v = find(&Keyframe::textAnchorBox))
        s.anchorBox = *v;
    if (const auto v = find(&Keyframe::textWidthBehavior))
        s.widthBehavior = *v;
    for (std::size_t k = from + 1; k-- > first;) {
        if (list[k].textWidthNorm != 0.0) {
            s.widthNorm = list[k].textWidthNorm;
            break;
        }
    }
}

} // namespace

std::uint32_t parseRgbaHex8(std::string_view text, std::uint32_t fallback)
{
    if (text.size() != 8)
        return fallback;
    std::uint32_t rgba = 0;
    for (const char c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            return fallback;
        rgba = (rgba << 4) | static_cast<std::uint32_t>(d);
    }
    return (rgba >> 8) | (rgba << 24);
}

std::uint32_t blendArgb(std::uint32_t a, std::uint32_t b, double e)
{
    std::uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const double ca = static_cast<double>((a >> shift) & 0xFFu);
        const double cb = static_cast<double>((b >> shift) & 0xFFu);
        const double v = std::clamp(lerp(ca, cb, e), 0.0, 255.0);
        out |= static_cast<std::uint32_t>(std::lround(v)) << shift;
    }
    return out;
}

std::optional<MaskPath> blendMaskPath(const std::optional<MaskPath>& a, const std::optional<MaskPath>& b, double e)
{
    const auto nearer = [&]() { return e < 0.5 ? a : b; };
    if (!a || !b || a->subpaths.size() != b->subpaths.size())
        return nearer();
    for (std::size_t i = 0; i < a->subpaths.size(); ++i) {
        if (a->subpaths[i].closed != b->subpaths[i].closed
            || a->subpaths[i].points.size() != b->subpaths[i].points.size())
            return nearer();
    }
    const auto handle = [e](const std::optional<double>& ha, const std::optional<double>& hb) -> std::optional<double> {
        if (ha && hb)
            return lerp(*ha, *hb, e);
        return e < 0.5 ? ha : hb;
    };
    MaskPath out = *a;
    for (std::size_t i = 0; i < out.subpaths.size(); ++i) {
        for (std::size_t j = 0; j < out.subpaths[i].points.size(); ++j) {
            MaskPathPoint& p = out.subpaths[i].points[j];
            const MaskPathPoint& pa = a->subpaths[i].points[j];
            const MaskPathPoint& pb = b->subpaths[i].points[j];
            p.x = lerp(pa.x, pb.x, e);
            p.y = lerp(pa.y, pb.y, e);
            p.inHandleX = handle(pa.inHandleX, pb.inHandleX);
            p.inHandleY = handle(pa.inHandleY, pb.inHandleY);
            p.outHandleX = handle(pa.outHandleX, pb.outHandleX);
            p.outHandleY = handle(pa.outHandleY, pb.outHandleY);
        }
    }
    return out;
}

double keyframeSegmentEasing(const Keyframe& to, double p)
{
    p = std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0);
    if (const std::optional<double> eased = evaluateKeyframeCurve(to.interpolateType, to.curvePoints, p))
        return *eased;
    return fallbackEasing(to.interpolateType, to.easingKind(), p);
}

namespace KeyframeList {

std::size_t firstNonNegativeIndex(std::span<const Keyframe> list)
{
    const auto it
        = std::partition_point(list.begin(), list.end(), [](const Keyframe& k) { return k.timeOffsetUs < 0; });
    return static_cast<std::size_t>(it - list.begin());
}

const std::vector<Keyframe>& selectUpTo(
    const std::vector<Keyframe>& list, std::int64_t limitUs, std::vector<Keyframe>& storage)
{
    if (list.empty() || limitUs <= 0 || limitUs >= list.back().timeOffsetUs)
        return list;
    storage.clear();
    for (const Keyframe& k : list) {
        if (k.timeOffsetUs <= limitUs)
            storage.push_back(k);
    }
    return storage;
}

void applyInterpolatedAt(std::span<const Keyframe> list, std::int64_t t, CompositionLayer& layer)
{
    if (list.empty())
        return;
    const std::size_t first = firstNonNegativeIndex(list);
    if (first >= list.size())
        return;
    const std::size_t last = list.size() - 1;
    std::size_t from;
    if (first == last || t <= list[first].timeOffsetUs) {
        applyExact(list[first], layer);
        from = first;
    } else if (t >= list[last].timeOffsetUs) {
        applyExact(list[last], layer);
        from = last;
    } else {
        std::size_t lo = first;
        std::size_t hi = last;
        while (lo + 1 < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (list[mid].timeOffsetUs > t)
                hi = mid;
            else
                lo = mid;
        }
        const std::int64_t span = list[hi].timeOffsetUs - list[lo].timeOffsetUs;
        const double p = span > 0 ? static_cast<double>(t - list[lo].timeOffsetUs) / static_cast<double>(span) : 0.0;
        applyBlend(list[lo], list[hi], keyframeSegmentEasing(list[hi], p), layer);
        from = lo;
    }
    applyStickyText(list, from, first, layer);
}

} // namespace KeyframeList

void applyKeyframeContextAt(
    const KeyframeContext& context, std::int64_t localTimeUs, std::int64_t limitUs, CompositionLayer& layer)
{
    if (context.keyframeArray.empty())
        return;
    std::vector<Keyframe> storage;
    const std::vector<Keyframe>& list = KeyframeList::selectUpTo(context.keyframeArray, limitUs, storage);
    KeyframeList::applyInterpolatedAt(list, localTimeUs, layer);
}

void applyKeyframeContextAllAt(const KeyframeContext& context, std::int64_t localTimeUs, CompositionLayer& layer)
{
    KeyframeList::applyInterpolatedAt(context.keyframeArray, localTimeUs, layer);
}

} // namespace kx

namespace kx {

void KeyframeContext::applyAt(std::int64_t localTimeUs, std::int64_t limitUs, CompositionLayer& layer) const
{
    applyKeyframeContextAt(*this, localTimeUs, limitUs, layer);
}

void KeyframeContext::applyAllAt(std::int64_t localTimeUs, CompositionLayer& layer) const
{
    applyKeyframeContextAllAt(*this, localTimeUs, layer);
}

} // namespace kx
