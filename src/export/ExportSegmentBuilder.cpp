// Page -> export segments, and the time shifts of a segment list.

#include "export/ExportSegmentBuilder.h"

#include "export/ExportInternal.h"
#include "project/composition/LayerBuilder.h"
#include "project/model/PageState.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <system_error>

namespace kx {

namespace {

constexpr double kMaxSoundingSpeed = 10.0;

void copyTextFields(ExportSegment& s, const CompositionLayer& l)
{
    const TextLayerStyle& t = l.textStyle;
    s.content = l.content;
    s.fontFamily = t.fontFamily;
    s.fontStyle = t.fontStyle;
    s.fontPointSize = t.fontPointSize;
    s.bold = t.bold;
    s.italic = t.italic;
    s.underline = t.underline;
    s.fillColor = t.fillColor;
    s.strokeColor = t.strokeColor;
    s.strokeWidth = t.strokeWidth;
    s.borderEnabled = t.borderEnabled;
    s.shadowEnabled = t.shadowEnabled;
    s.shadowColor = t.shadowColor;
    s.shadowBlur = t.shadowBlur;
    s.shadowOffsetX = t.shadowOffsetX;
    s.shadowOffsetY = t.shadowOffsetY;
    s.backgroundEnabled = t.backgroundEnabled;
    s.backgroundColor = t.backgroundColor;
    s.backgroundRadius = t.backgroundRadius;
    s.backgroundPaddingX = t.backgroundPaddingX;
    s.backgroundPaddingY = t.backgroundPaddingY;
    s.backgroundOffsetX = t.backgroundOffsetX;
    s.backgroundOffsetY = t.backgroundOffsetY;
    s.alignment = t.alignment;
    s.listStyle = t.listStyle;
    s.textCase = t.textCase;
    s.anchorBox = t.anchorBox;
    s.widthBehavior = t.widthBehavior;
    s.widthNorm = t.widthNorm;
    s.hasCaptionTemplate = t.hasCaptionTemplate;
    s.letterSpacing = t.letterSpacing;
    s.lineHeight = t.lineHeight;
    s.posXNorm = t.posXNorm;
    s.posYNorm = t.posYNorm;
    s.anchorPointX01 = t.anchorPointX01;
    s.anchorPointY01 = t.anchorPointY01;
    s.textOffsetXBase375 = t.offsetXBase375;
    s.textOffsetYBase375 = t.offsetYBase375;
    s.titleType = t.titleType;
    s.titleTemplateMd5 = l.titleTemplateMd5;
    s.titleTemplateTexts = l.titleTemplateTexts;
    s.titleTemplateJSON = l.titleTemplateJSON;
}

void copyLookFields(ExportSegment& s, const CompositionLayer& l)
{
    s.borderWidth = l.borderWidth;
    s.borderColor = l.borderColor;
    s.blurModel = l.blurModel;
    s.mask = l.mask;
    s.secondMask = l.secondMask;
    s.isMosaicMedia = l.mediaType == media_type::Mosaic;
    s.mosaic = l.mosaic;
    s.isMagnifierMedia = l.mediaType == media_type::Magnifier;
    s.magnifier = l.magnifier;
    s.filterEnabled = l.filterEnabled;
    s.filterId = l.filterId;
    s.filterIntensity = l.filterIntensity;
    s.lutPath = l.lutPath;
    s.filterName = l.filterName;
    s.filterExtraAdjust = l.filterExtraAdjust;
    std::copy_n(l.filterAdjust.begin(), s.adjustments.size(), s.adjustments.begin());
    std::copy_n(l.filterAdjust.begin() + static_cast<std::ptrdiff_t>(s.adjustments.size()), s.colourBands.size(),
        s.colourBands.begin());
    s.chroma = { l.chromaEnabled, l.chroma[0], l.chroma[1], l.chroma[2], l.chroma[3], l.chroma[4] };
    s.cutoutEnabled = l.cutoutEnabled;
    s.edge = { l.cutoutEnabled, l.cutout[0] / 100.0f, l.cutout[1] / 20.0f };
    s.stroke = { static_cast<std::int32_t>(l.cutout[2]), l.cutout[3] * 100.0f, l.cutout[4], l.cutout[5], l.cutout[6],
        l.cutout[7], l.cutout[8] };
    s.backgroundModel = l.backgroundModel;
    s.fxParametersArray = l.fxParametersArray;
    s.aiEffectInfo = l.aiEffectInfo;
}

bool soundsOnExport(const CompositionLayer& l)
{
    if (l.isClear)
        return false;
    switch (l.kind) {
    case layer_kind::Audio:
        return true;
    case layer_kind::Video:
        return !l.muted && l.speedAt(l.sourceSpanUs()) <= kMaxSoundingSpeed;
    default:
        return false;
    }
}

const VideoSlice* findVideoSlice(const PageState& page, const std::string& uuid)
{
    for (const VideoTrack& track : page.videoTracks)
        for (const VideoSlice& slice : track.items)
            if (slice.uuid == uuid)
                return &slice;
    return nullptr;
}

bool pathPresent(const std::string& utf8Path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::u8path(utf8Path), ec);
}

} // namespace

ExportSegment segmentFromLayer(const CompositionLayer& l)
{
    ExportSegment s;
    s.sourcePath = l.sourcePath;
    s.kind = l.kind;
    s.svgColorMap = l.svgColorMap;
    s.isAnimated = l.isAnimated;
    s.loopLengthUs = l.loopLengthUs;
    s.uuid = l.uuid;
    copyTextFields(s, l);
    s.sourceStartUs = l.sourceInUs;
    s.sourceEndUs = l.sourceOutUs;
    s.timelineStartUs = l.startUs;
    s.timelineEndUs = l.endUs;
    s.volume = l.volume;
    s.opacity = l.opacity;
    s.fadeInUs = l.fadeInUs;
    s.fadeOutUs = l.fadeOutUs;
    s.denoiseEnabled = l.denoiseEnabled;
    s.denoiseLevel = l.denoiseLevel;
    s.voiceChangeAudioPath = l.voiceChangeAudioPath;
    s.voiceChangeOriginUs = l.voiceChangeOriginUs;
    s.voiceChangeSourceStartUs = l.voiceChangeSourceStartUs;
    s.voiceChangeSourceEndUs = l.voiceChangeSourceEndUs;
    s.voiceChangeReversed = l.voiceChangeReversed;
    s.voiceEffect = l.voiceEffect;
    s.voiceVolumeRatio = l.voiceEffectVolume;
    s.voiceEffectText = l.voiceEffectText;
    s.zOrder = l.zOrder;
    s.transform = l.transform;
    s.pipBaseRectVersion = l.transform.pipBaseRectVersion;
    s.cropRect = l.mCropRectF;
    s.speed = l.mSpeed;
    s.reversed = l.isReverse;
    s.bakedReverseGrid = l.bakedReverseGrid;
    s.speedPoints = l.speedPoints;
    s.mirror = l.isMirror;
    s.flip = l.isFlip;
    s.rotation90Step = l.rotation;
    s.scaleMode = l.scaleMode;
    s.blendMode = l.blendMode;
    s.fitsCanvas = l.isMainTrackPhoto;
    s.isMainTrack = l.isMainTrack;
    copyLookFields(s, l);
    s.sourceFps = l.sourceFps;
    s.sourceWidth = l.sourceWidth;
    s.sourceHeight = l.sourceHeight;
    s.mediaType = l.mediaType;
    s.keyframeOriginUs = l.startUs;
    s.keyframeSpanUs = l.endUs - l.startUs;
    s.isPlaceholder = l.isClear;
    s.keyframeContext = l.keyframeContext;
    s.animatorParameters = l.animatorParameters;
    s.mZoomType = static_cast<std::uint32_t>(l.mZoomType);
    s.zoomIntensity = l.zoomIntensity;
    s.audioEnabled = soundsOnExport(l);
    return s;
}

std::vector<ExportSegment> buildExportSegments(const PageState& page, const std::filesystem::path& projectFolder)
{
    std::vector<CompositionLayer> layers = buildAllLayers(page, projectFolder);
    std::vector<ExportSegment> segments;
    segments.reserve(layers.size());
    for (const CompositionLayer& layer : layers) {
        if (layer.kind == layer_kind::Photo && layer.isClear)
            continue;
        segments.push_back(segmentFromLayer(layer));
    }
    redirectReversedSegmentsToBakedAsset(segments, page);
    return segments;
}

void redirectReversedSegmentsToBakedAsset(std::vector<ExportSegment>& segments, const PageState& page)
{
    for (ExportSegment& seg : segments) {
        if (seg.kind != segment_kind::Video || !seg.reversed || seg.uuid.empty())
            continue;
        const VideoSlice* slice = findVideoSlice(page, seg.uuid);
        if (!slice || !slice->reverseInfo.isValid())
            continue;
        const std::string& bakedPath = slice->reverseInfo.mediaInfo.imagePath;
        const std::int64_t mediaDur = slice->mediaInfo.durationUs;
        const std::int64_t total = slice->reverseInfo.durationUs > 0 ? slice->reverseInfo.durationUs : mediaDur;
        const std::int64_t begin = slice->beginUs;
        const std::int64_t length
            = begin < slice->endUs ? slice->endUs - begin : std::max<std::int64_t>(0, mediaDur - begin);
        const std::int64_t windowStart = std::max<std::int64_t>(0, total - begin - length);
        if (bakedPath.empty() || length <= 0)
            continue;
        if (!pathPresent(bakedPath)) {
            spdlog::warn("ExportSegmentBuilder: baked reversed asset '{}' missing for slice '{}'; exporting via "
                         "backward source seeks (slow)",
                bakedPath, seg.uuid);
            continue;
        }
        seg.sourcePath = bakedPath;
        seg.sourceStartUs = windowStart;
        seg.sourceEndUs = windowStart + length;
        seg.reversed = false;
        seg.audioEnabled = false;
        const double rate = slice->mediaInfo.fps;
        const std::int32_t fps = rate > 0.5 ? static_cast<std::int32_t>(rate + 0.5) : 30;
        seg.bakedReverseGrid.fps = fps;
        seg.bakedReverseGrid.frameDurationUs = 1000000 / std::max(fps, 1);
        const std::int64_t d = seg.bakedReverseGrid.frameDurationUs;
        seg.bakedReverseGrid.frameCount
            = std::clamp<std::int64_t>((total + d - 1) / d, 1, static_cast<std::int64_t>(fps) * 14400);
        spdlog::info("ExportSegmentBuilder: slice '{}' exports from baked reversed asset '{}' window=[{}, {})",
            seg.uuid, bakedPath, seg.sourceStartUs, seg.sourceEndUs);
    }
}

std::int64_t mainTrackLeadOffsetUs(const PageState& page)
{
    const VideoTrack* main = page.mainTrack();
    if (!main || main->items.empty())
        return 0;
    std::int64_t lead = main->items.front().startTimeUs;
    for (const VideoSlice& s : main->items)
        lead = std::min(lead, s.startTimeUs);
    return lead > 0 ? lead : 0;
}

void trimSegmentsFront(std::vector<ExportSegment>& segments, std::int64_t cutUs)
{
    if (cutUs <= 0)
        return;
    auto out = segments.begin();
    for (auto it = segments.begin(); it != segments.end(); ++it) {
        ExportSegment& seg = *it;
        if (seg.timelineEndUs <= cutUs)
            continue;
        if (seg.keyframeOriginUs)
            *seg.keyframeOriginUs -= cutUs;
        if (seg.timelineStartUs < cutUs) {
            if (seg.kind == segment_kind::Video || seg.kind == segment_kind::Audio) {
                if (!seg.voiceChangeAudioPath.empty()) {
                    ExportSegment voice = seg;
                    voice.sourceStartUs = seg.voiceChangeSourceStartUs;
                    voice.sourceEndUs = seg.voiceChangeSourceEndUs;
                    voice.reversed = seg.voiceChangeReversed;
                    const std::int64_t v = detail::sourceTimeAt(voice, cutUs);
                    (seg.voiceChangeReversed ? seg.voiceChangeSourceEndUs : seg.voiceChangeSourceStartUs) = v;
                }
                const std::int64_t s = detail::sourceTimeAt(seg, cutUs);
                (seg.reversed ? seg.sourceEndUs : seg.sourceStartUs) = s;
            }
            seg.timelineStartUs = 0;
            seg.timelineEndUs -= cutUs;
        } else {
            seg.timelineStartUs -= cutUs;
            seg.timelineEndUs -= cutUs;
        }
        if (out != it)
            *out = std::move(seg);
        ++out;
    }
    segments.erase(out, segments.end());
}

} // namespace kx
