#include "session/EffectsKeyframeWriter.h"

#include "project/composition/CompositionLayer.h"
#include "project/model/Model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kx {

namespace {

constexpr double kPi = 3.141592653589793;

// The item with this uuid on the page: start and end, first match over video, music, text.
bool itemSpan(const PageState& page, std::string_view uuid, std::int64_t& start, std::int64_t& end)
{
    for (const VideoTrack& t : page.videoTracks)
        for (const VideoSlice& s : t.items)
            if (s.uuid == uuid) {
                start = s.startTimeUs;
                end = s.startTimeUs + s.displayDurationUs;
                return true;
            }
    for (const AudioTrack& t : page.audioTracks)
        for (const MusicItem& m : t.items)
            if (m.uuid == uuid) {
                start = m.startTimeUs;
                end = m.startTimeUs + m.sliceDurationUs;
                return true;
            }
    for (const SubtitleTrack& t : page.subtitleTracks)
        for (const SubtitleItem& s : t.items)
            if (s.uuid == uuid) {
                start = s.startTimeUs;
                end = s.endTimeUs;
                return true;
            }
    return false;
}

// A layer primed with the base look (what the item shows without keyframes).
CompositionLayer primedLayer(const KeyframeBase& base)
{
    CompositionLayer layer;
    layer.kind = base.type == keyframe_kind::Text ? layer_kind::Text : layer_kind::Video;
    layer.opacity = static_cast<float>(base.opacity);
    layer.volume = static_cast<float>(base.volume);
    layer.transform = base.transform;
    layer.blurModel = base.blur;
    layer.borderWidth = base.borderWidth;
    layer.borderColor = base.borderColor;
    layer.mask = base.mask;
    if (base.type != keyframe_kind::Text)
        setAdjustUniforms(layer, base.filter);
    return layer;
}

} // namespace

std::int64_t keyframeToleranceUs(double zoomPxPerMs)
{
    std::int64_t snap = 0;
    if (zoomPxPerMs > 0.0 && std::isfinite(zoomPxPerMs)) {
        const double us = 8.0 / zoomPxPerMs * 1000.0;
        snap = us >= 500000.0 ? 500000 : static_cast<std::int64_t>(us);
    }
    return std::max(kKeyframeMinToleranceUs, snap);
}

std::size_t nearestKeyframeIndex(const std::vector<Keyframe>& list, std::int64_t timeUs, std::int64_t toleranceUs)
{
    std::size_t best = list.size();
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].timeOffsetUs < 0)
            continue;
        const std::int64_t d
            = list[i].timeOffsetUs > timeUs ? list[i].timeOffsetUs - timeUs : timeUs - list[i].timeOffsetUs;
        if (d <= toleranceUs && d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

Keyframe* findOrInsertKeyframeAt(
    KeyframeContext& context, std::int64_t localUs, std::int64_t toleranceUs, const KeyframeBase& base)
{
    std::vector<Keyframe>& list = context.keyframeArray;
    const std::size_t hit = nearestKeyframeIndex(list, localUs, toleranceUs);
    if (hit < list.size())
        return &list[hit];

    // Record the item as it looks at localUs, so that inserting the keyframe changes nothing.
    CompositionLayer layer = primedLayer(base);
    if (context.original.filterAdjust && base.type != keyframe_kind::Text)
        layer.applyFilterAdjust(*context.original.filterAdjust, context.original.filterIntensity);
    context.applyAt(localUs, base.lengthUs, layer);

    Keyframe k;
    k.type = base.type;
    k.timeOffsetUs = localUs;
    k.alpha = layer.opacity;
    k.volume = layer.volume;
    const SliceTransform& t = layer.transform;
    k.positionX = t.posXNorm;
    k.positionY = t.posYNorm;
    k.centerX = t.posXNorm;
    k.centerY = t.posYNorm;
    k.scale = t.scale;
    k.scaleX = static_cast<float>(t.scaleX);
    k.scaleY = static_cast<float>(t.scaleY);
    k.radians = t.rotationDeg * kPi / 180.0;
    k.anchorPointX = t.anchorPointX01;
    k.anchorPointY = t.anchorPointY01;
    k.offsetX = t.offsetXBase375;
    k.offsetY = t.offsetYBase375;
    k.panningScale = t.panningScaleCommitted;
    k.mask = layer.mask;
    if (base.subtitle) {
        const Keyframe text = keyframeFromSubtitleAt(list, localUs, *base.subtitle, true);
        k.color = text.color;
        k.strokeColor = text.strokeColor;
        k.strokeWidth = text.strokeWidth;
        k.backgroundColor = text.backgroundColor;
        k.backgroundRadius = text.backgroundRadius;
        k.backgroundPaddingH = text.backgroundPaddingH;
        k.backgroundPaddingV = text.backgroundPaddingV;
        k.backgroundOffsetX = text.backgroundOffsetX;
        k.backgroundOffsetY = text.backgroundOffsetY;
        k.shadowColor = text.shadowColor;
        k.shadowRadius = text.shadowRadius;
        k.shadowOffsetX = text.shadowOffsetX;
        k.shadowOffsetY = text.shadowOffsetY;
        k.kern = text.kern;
        k.lineSpacingScale = text.lineSpacingScale;
        k.fontPointSize = text.fontPointSize;
        k.textBold = text.textBold;
        k.textItalic = text.textItalic;
        k.textUnderline = text.textUnderline;
        k.textAlignment = text.textAlignment;
        k.textListStyle = text.textListStyle;
        k.textCase = text.textCase;
        k.textAnchorBox = text.textAnchorBox;
        k.textWidthBehavior = text.textWidthBehavior;
        k.textWidthNorm = text.textWidthNorm;
    }
    if (base.type != keyframe_kind::Text) {
        k.blur = layer.blurModel;
        k.borderModel.width = layer.borderWidth;
        k.borderModel.hexColor = argbToRgbaHex(layer.borderColor);
        copyFilterStateToKeyframe(k, layer);
    }
    const auto at = std::upper_bound(list.begin(), list.end(), localUs,
        [](std::int64_t time, const Keyframe& other) { return time < other.timeOffsetUs; });
    return &*list.insert(at, std::move(k));
}

Keyframe keyframeFromSubtitleAt(
    const std::vector<Keyframe>& list, std::int64_t localUs, const SubtitleItem& item, bool withTextFlags)
{
    const SubtitleStyleData style = SubtitleStyleData::fromItem(item);
    CompositionLayer layer;
    layer.kind = layer_kind::Text;
    layer.opacity = static_cast<float>(item.opacity);
    layer.transform = item.transform;
    layer.transform.posXNorm = item.posXNorm;
    layer.transform.posYNorm = item.posYNorm;
    layer.mask = item.mask;
    TextLayerStyle& t = layer.textStyle;
    t.fontPointSize = style.fontPointSize;
    t.bold = style.bold;
    t.italic = style.italic;
    t.underline = style.underline;
    t.fillColor = style.fillColor;
    t.strokeColor = style.strokeColor;
    t.strokeWidth = style.strokeWidth;
    t.borderEnabled = style.borderEnabled;
    t.shadowEnabled = style.shadowEnabled;
    t.shadowColor = style.shadowColor;
    t.shadowBlur = style.shadowBlur;
    t.shadowOffsetX = style.shadowOffsetX;
    t.shadowOffsetY = style.shadowOffsetY;
    t.backgroundEnabled = style.backgroundEnabled;
    t.backgroundColor = style.backgroundColor;
    t.backgroundRadius = style.backgroundRadius;
    t.backgroundPaddingX = style.backgroundPaddingX;
    t.backgroundPaddingY = style.backgroundPaddingY;
    t.backgroundOffsetX = style.backgroundOffsetX;
    t.backgroundOffsetY = style.backgroundOffsetY;
    t.alignment = style.alignment;
    t.listStyle = style.listStyle;
    t.textCase = style.textCase;
    t.anchorBox = style.anchorBox;
    t.widthBehavior = style.widthBehavior;
    t.widthNorm = style.widthNorm;
    t.letterSpacing = style.letterSpacing;
    t.lineHeight = style.lineHeight;
    KeyframeContext context;
    context.keyframeArray = list;
    context.applyAt(localUs, item.endTimeUs - item.startTimeUs, layer);

    const auto word = [](std::uint32_t argb) { return static_cast<std::int32_t>(argb); };
    Keyframe k;
    k.type = keyframe_kind::Text;
    k.timeOffsetUs = localUs;
    k.alpha = layer.opacity;
    k.positionX = k.centerX = layer.transform.posXNorm;
    k.positionY = k.centerY = layer.transform.posYNorm;
    k.scale = layer.transform.scale;
    k.radians = layer.transform.rotationDeg * kPi / 180.0;
    k.scaleX = static_cast<float>(layer.transform.scaleX);
    k.scaleY = static_cast<float>(layer.transform.scaleY);
    k.anchorPointX = layer.transform.anchorPointX01;
    k.anchorPointY = layer.transform.anchorPointY01;
    k.offsetX = layer.transform.offsetXBase375;
    k.offsetY = layer.transform.offsetYBase375;
    k.mask = layer.mask;
    k.color = word(t.fillColor);
    if (t.borderEnabled) {
        k.strokeColor = word(t.strokeColor);
        k.strokeWidth = t.strokeWidth;
    }
    if (t.backgroundEnabled) {
        k.backgroundColor = word(t.backgroundColor);
        k.backgroundRadius = t.backgroundRadius;
        k.backgroundPaddingH = t.backgroundPaddingX;
        k.backgroundPaddingV = t.backgroundPaddingY;
        k.backgroundOffsetX = t.backgroundOffsetX;
        k.backgroundOffsetY = t.backgroundOffsetY;
    }
    if (t.shadowEnabled) {
        k.shadowColor = word(t.shadowColor);
        k.shadowRadius = t.shadowBlur;
        k.shadowOffsetX = t.shadowOffsetX;
        k.shadowOffsetY = t.shadowOffsetY;
    }
    k.kern = t.letterSpacing;
    k.lineSpacingScale = t.lineHeight / 100.0;
    k.fontPointSize = t.fontPointSize;
    if (withTextFlags) {
        k.textBold = t.bold ? 1 : 0;
        k.textItalic = t.italic ? 1 : 0;
        k.textUnderline = t.underline ? 1 : 0;
        k.textAlignment = t.alignment;
        k.textListStyle = t.listStyle;
        k.textCase = t.textCase;
        k.textAnchorBox = t.anchorBox;
        k.textWidthBehavior = t.widthBehavior;
        k.textWidthNorm = t.widthNorm;
    }
    return k;
}

void resetFirstKeyframeEasing(std::vector<Keyframe>& list)
{
    if (list.empty())
        return;
    list.front().interpolateType = easing_code::None;
    list.front().interpolation = 0;
    list.front().curvePoints.clear();
}

bool keyframeListDiffers(const KeyframeContext& a, const KeyframeContext& b)
{
    if (a.keyframeArray.size() != b.keyframeArray.size())
        return true;
    for (std::size_t i = 0; i < a.keyframeArray.size(); ++i) {
        const Keyframe& x = a.keyframeArray[i];
        const Keyframe& y = b.keyframeArray[i];
        if (x.timeOffsetUs != y.timeOffsetUs || x.interpolateType != y.interpolateType
            || x.curvePoints != y.curvePoints)
            return true;
    }
    return false;
}

std::int64_t itemStartUsByUuid(const PageState& page, std::string_view uuid)
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    return itemSpan(page, uuid, start, end) ? start : 0;
}

std::int64_t itemEndUsByUuid(const PageState& page, std::string_view uuid)
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    return itemSpan(page, uuid, start, end) ? end : 0;
}

bool isLocalTimeInsideItem(const PageState& page, std::string_view uuid, std::int64_t localUs)
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    if (!itemSpan(page, uuid, start, end))
        return false;
    return start < end && localUs >= 0 && localUs <= end - start;
}

int sliceIndexInTrack(const PageState& page, std::string_view trackUuid, std::string_view sliceUuid)
{
    for (const VideoTrack& t : page.videoTracks) {
        if (t.uuid != trackUuid)
            continue;
        for (std::size_t i = 0; i < t.items.size(); ++i)
            if (t.items[i].uuid == sliceUuid)
                return static_cast<int>(i);
        return -1;
    }
    return -1;
}

double snapRotationTo90(double degrees)
{
    double r = std::fmod(degrees, 360.0);
    if (r < 0.0)
        r += 360.0;
    const int k = static_cast<int>(std::lround(r / 90.0)) % 4;
    return 90.0 * k;
}

CompositionLayer sliceLayerAt(const VideoSlice& slice, std::int64_t timelineUs)
{
    KeyframeBase base;
    base.opacity = slice.opacity;
    base.transform = slice.transform;
    base.volume = slice.volume;
    base.blur = slice.blurModel;
    base.borderWidth = slice.borderWidth;
    base.borderColor = slice.borderColor;
    base.mask = slice.mask;
    base.filter = slice.filter;
    CompositionLayer layer = primedLayer(base);
    if (!slice.keyframeContext.keyframeArray.empty())
        slice.keyframeContext.applyAt(timelineUs - slice.startTimeUs, slice.displayDurationUs, layer);
    return layer;
}

SliceTransform sliceTransformAt(const VideoSlice& slice, std::int64_t timelineUs)
{
    if (slice.keyframeContext.keyframeArray.empty())
        return slice.transform;
    return sliceLayerAt(slice, timelineUs).transform;
}

double copyFilterStateToKeyframe(Keyframe& k, const CompositionLayer& layer)
{
    const auto rounded = roundedFilterAdjustments(layer);
    if (std::any_of(rounded.begin(), rounded.end(), [](double v) { return v != 0.0; })) {
        FilterAdjustments fa;
        fa.values = rounded;
        k.filterAdjust = fa;
    } else {
        k.filterAdjust.reset();
    }
    k.filterIntensity = std::round(static_cast<double>(layer.filterIntensity) * 1000000.0) / 1000000.0;
    return k.filterIntensity;
}

bool writeTransformKeyframeAt(const PageState& page, const VideoSlice& slice, std::int64_t playheadUs,
    const SliceTransform& target, std::int64_t toleranceUs, KeyframeContext& context)
{
    const std::int64_t localUs = playheadUs - slice.startTimeUs;
    if (context.keyframeArray.empty() || !isLocalTimeInsideItem(page, slice.uuid, localUs))
        return false;
    const double radians = target.rotationDeg * kPi / 180.0;
    std::vector<Keyframe>& list = context.keyframeArray;
    for (Keyframe& k : list) {
        if (k.timeOffsetUs < 0 || std::llabs(k.timeOffsetUs - localUs) > toleranceUs)
            continue;
        if (k.positionX == target.posXNorm && k.positionY == target.posYNorm && k.scale == target.scale
            && k.radians == radians)
            return false;
        k.positionX = k.centerX = target.posXNorm;
        k.positionY = k.centerY = target.posYNorm;
        k.scale = target.scale;
        k.radians = radians;
        k.scaleX = static_cast<float>(target.scaleX);
        k.scaleY = static_cast<float>(target.scaleY);
        resetFirstKeyframeEasing(list);
        return true;
    }
    KeyframeBase base;
    base.opacity = slice.opacity;
    base.volume = slice.volume;
    base.transform = slice.transform;
    base.filter = slice.filter;
    base.lengthUs = slice.displayDurationUs;
    CompositionLayer layer = primedLayer(base);
    context.applyAt(localUs, slice.displayDurationUs, layer);
    Keyframe k;
    k.timeOffsetUs = localUs;
    k.alpha = slice.opacity;
    k.volume = static_cast<float>(slice.volume);
    k.positionX = k.centerX = target.posXNorm;
    k.positionY = k.centerY = target.posYNorm;
    k.scale = target.scale;
    k.radians = radians;
    k.scaleX = static_cast<float>(target.scaleX);
    k.scaleY = static_cast<float>(target.scaleY);
    k.anchorPointX = target.anchorPointX01;
    k.anchorPointY = target.anchorPointY01;
    k.offsetX = target.offsetXBase375;
    k.offsetY = target.offsetYBase375;
    copyFilterStateToKeyframe(k, layer);
    const auto at = std::upper_bound(list.begin(), list.end(), localUs,
        [](std::int64_t time, const Keyframe& other) { return time < other.timeOffsetUs; });
    list.insert(at, std::move(k));
    resetFirstKeyframeEasing(list);
    return true;
}

void setAdjustUniforms(CompositionLayer& layer, const std::optional<FilterState>& filter)
{
    std::array<double, FilterAdjustments::kCount> values {};
    double intensity = 1.0;
    if (filter) {
        values = FilterAdjustments::fromList(*filter).values;
        if (filter->filterId != 0 || !filter->name.empty() || !filter->path.empty())
            intensity = filter->intensity;
    }
    layer.setFilterParams(values, intensity);
}

std::array<double, FilterAdjustments::kCount> roundedFilterAdjustments(const CompositionLayer& layer)
{
    std::array<double, FilterAdjustments::kCount> out {};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::round(static_cast<double>(layer.filterAdjust[i]) * 1000000.0) / 1000000.0;
    return out;
}

void applyTextStyleToKeyframe(Keyframe& k, const SubtitleStyleData& style)
{
    // Keyframes hold text colours as signed AARRGGBB words.
    const auto word = [](std::uint32_t argb) { return static_cast<std::int32_t>(argb); };
    k.color = word(style.fillColor);
    if (style.borderEnabled) {
        k.strokeColor = word(style.strokeColor);
        k.strokeWidth = style.strokeWidth;
    }
    if (style.backgroundEnabled) {
        k.backgroundColor = word(style.backgroundColor);
        k.backgroundRadius = style.backgroundRadius;
        k.backgroundPaddingH = style.backgroundPaddingX;
        k.backgroundPaddingV = style.backgroundPaddingY;
        k.backgroundOffsetX = style.backgroundOffsetX;
        k.backgroundOffsetY = style.backgroundOffsetY;
    }
    if (style.shadowEnabled) {
        k.shadowColor = word(style.shadowColor);
        k.shadowRadius = style.shadowBlur;
        k.shadowOffsetX = style.shadowOffsetX;
        k.shadowOffsetY = style.shadowOffsetY;
    }
    k.kern = style.letterSpacing;
    k.lineSpacingScale = style.lineHeight / 100.0;
    k.fontPointSize = style.fontPointSize;
}

QString clampSubtitleText(const QString& text)
{
    constexpr qsizetype kMax = 2000;
    if (text.size() <= kMax)
        return text;
    const qsizetype cut = text.at(kMax - 1).isHighSurrogate() ? kMax - 1 : kMax;
    return text.left(cut);
}

} // namespace kx
