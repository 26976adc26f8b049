#include "project/composition/LayerBuilder.h"

#include "project/catalog/SpeedCurveMap.h"
#include "project/helpers/ColorStrings.h"
#include "project/helpers/TtsAudioPath.h"
#include "project/keyframes/KeyframeEvaluation.h"
#include "project/model/PageState.h"
#include "utils/Paths.h"
#include "utils/json/ProjectPaths.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kx {

namespace {

constexpr std::int32_t kMaxOverlayStacking = 1000;
constexpr std::int32_t kTextStackingBase = 1001;
constexpr std::int32_t kMaxTextStacking = 2000;

struct BuildContext {
    const PageState& page;
    std::filesystem::path folder;
    std::string folderUtf8;

    std::string resolve(const std::string& stored) const
    {
        if (folderUtf8.empty() || !stored.starts_with(kProjectPathPrefix))
            return stored;
        return resolveProjectPath(stored, folderUtf8);
    }
};

bool isEffectWindow(std::int32_t mediaType)
{
    return mediaType == media_type::Magnifier || mediaType == media_type::Mosaic;
}

std::string fileNameOf(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A picture of nothing: blank fillers and gaps, and the transparent "clear.png" spacer.
bool showsNoPicture(const VideoSlice& s)
{
    return s.mediaInfo.type == media_type::Blank || s.isGap || s.mediaInfo.originalFileName == "clear.png"
        || fileNameOf(s.mediaInfo.imagePath) == "clear.png";
}

std::array<float, 4> rgbaFloats(std::uint32_t argb)
{
    return { ((argb >> 16) & 0xFFu) / 255.0f, ((argb >> 8) & 0xFFu) / 255.0f, (argb & 0xFFu) / 255.0f,
        ((argb >> 24) & 0xFFu) / 255.0f };
}

void setCutoutStroke(CompositionLayer& layer, const CutoutStrokeState& stroke)
{
    const auto colour = rgbaFloats(parseRgbaHex8(stroke.hexColor, kOpaqueWhiteArgb));
    layer.cutout[2] = static_cast<float>(stroke.type);
    layer.cutout[3] = static_cast<float>(stroke.size);
    layer.cutout[4] = static_cast<float>(stroke.distance);
    std::copy(colour.begin(), colour.end(), layer.cutout.begin() + 5);
}

void setVoiceChange(CompositionLayer& layer, const std::optional<VoiceChangeParams>& params, const BuildContext& ctx)
{
    if (!params)
        return;
    VoiceChangeParams resolved = *params;
    resolved.audioPath = ctx.resolve(params->audioPath);
    if (!resolved.covers(layer.sourceInUs, layer.sourceOutUs - layer.sourceInUs) || !resolved.hasUsableAudio())
        return;
    layer.voiceChangeAudioPath = resolved.audioPath;
    layer.voiceChangeOriginUs = resolved.originalRangeStartUs;
    layer.voiceChangeSourceStartUs = layer.sourceInUs;
    layer.voiceChangeSourceEndUs = layer.sourceOutUs;
    layer.voiceChangeReversed = layer.isReverse;
}

void setFilter(CompositionLayer& layer, const FilterState& filter)
{
    layer.filterEnabled = filter.type != 0;
    layer.filterId = filter.filterId;
    layer.lutPath = filter.path;
    layer.filterName = filter.name;
    layer.filterExtraAdjust = filter.extraAdjustArray;
    const FilterAdjustments adjust = FilterAdjustments::fromList(filter);
    layer.setFilterAdjust(adjust, filter.intensity);
    layer.filterAdjustActive = !adjust.isNeutral();
}

void setSourceWindow(CompositionLayer& layer, const VideoSlice& s)
{
    if (layer.kind != layer_kind::Video)
        return; // photos have no source window
    const std::int64_t mediaUs = s.mediaInfo.durationUs;
    std::int64_t in = s.beginUs;
    std::int64_t out = s.endUs > s.beginUs ? s.endUs : std::max(s.beginUs, mediaUs);
    if (mediaUs > 0 && out > mediaUs) {
        const std::int64_t clampedOut = mediaUs;
        const std::int64_t clampedIn = std::min(in, clampedOut);
        SPDLOG_WARN("buildAllLayers: slice {} source window past media end (beginUs={} endUs={} "
                    "mediaDurationUs={}); clamped to [{}, {})",
            s.uuid, s.beginUs, s.endUs, mediaUs, clampedIn, clampedOut);
        in = clampedIn;
        out = clampedOut;
    }
    layer.sourceInUs = in;
    layer.sourceOutUs = out;
}

std::optional<CompositionLayer> sliceLayer(
    const VideoSlice& s, std::size_t trackIndex, bool mainTrack, const BuildContext& ctx)
{
    if (s.displayDurationUs <= 0) {
        SPDLOG_DEBUG("buildAllLayers: skipping slice {} -- non-positive displayDurationUs", s.uuid);
        return std::nullopt;
    }
    const std::int32_t mediaType = s.mediaInfo.type;
    const bool video = mediaType == media_type::Video;
    std::string path = s.mediaInfo.imagePath;
    if (!video && s.photoCutout && !s.photoCutout->imagePath.empty())
        path = s.photoCutout->imagePath;
    path = ctx.resolve(path);
    if (path.empty() && !isEffectWindow(mediaType)) {
        SPDLOG_DEBUG("buildAllLayers: skipping slice {} -- empty source path", s.uuid);
        return std::nullopt;
    }

    CompositionLayer l;
    l.kind = video ? layer_kind::Video : layer_kind::Photo;
    l.uuid = s.uuid;
    l.sourcePath = std::move(path);
    l.mediaType = mediaType;
    l.isClear = showsNoPicture(s);
    if (!video) {
        l.isAnimated = s.mediaInfo.isAnimated;
        l.svgColorMap = svgColorMapFromJson(s.svgColorMap);
    }
    l.loopLengthUs = s.mediaInfo.isGif && s.mediaInfo.durationUs > 0 ? s.mediaInfo.durationUs : 0;

    l.startUs = s.startTimeUs;
    l.endUs = s.startTimeUs + s.displayDurationUs;
    setSourceWindow(l, s);
    l.mSpeed = s.mSpeed;
    l.speedPoints = s.speedPoints;
    l.isReverse = s.isReverse;
    if (!l.speedPoints.empty())
        l.speedCurveMap = std::make_shared<const SpeedCurveMap>(SpeedCurveMap::build(l.speedPoints, l.sourceSpanUs()));

    l.zOrder = mainTrack ? 0 : overlayStackingIndex(trackIndex, s.laneIndex);
    l.isMainTrack = mainTrack;
    l.isMainTrackPhoto = mainTrack && l.kind == layer_kind::Photo;
    l.pipBaseRectVersion = s.transform.pipBaseRectVersion;
    l.scaleMode = s.scaleMode;
    l.sourceWidth = s.mediaInfo.imageWidth;
    l.sourceHeight = s.mediaInfo.imageHeight;
    l.gopUs = s.mediaInfo.gopUs;
    l.sourceFps = s.mediaInfo.fps;
    l.rotation = s.rotation;
    l.isMirror = s.isMirror;
    l.isFlip = s.isFlip;
    l.transform = s.transform;
    l.mCropRectF = s.mCropRectF;

    l.opacity = static_cast<float>(s.opacity);
    l.blendMode = toInt(s.blendMode);
    l.borderWidth = s.borderWidth;
    l.borderColor = s.borderColor;
    l.blurModel = s.blurModel;
    l.mask = s.mask;
    l.mosaicEnabled = mediaType == media_type::Mosaic;
    l.mosaic = s.mosaic;
    l.magnifierEnabled = mediaType == media_type::Magnifier;
    l.magnifier = s.magnifier;
    if (s.filter)
        setFilter(l, *s.filter);
    l.filterPreviewDisabled = s.filterPreviewDisabled;
    if (s.chroma) {
        const std::uint32_t rgba = static_cast<std::uint32_t>(s.chroma->intColor);
        l.chromaEnabled = true;
        l.chroma = { ((rgba >> 24) & 0xFFu) / 255.0f, ((rgba >> 16) & 0xFFu) / 255.0f, ((rgba >> 8) & 0xFFu) / 255.0f,
            static_cast<float>(s.chroma->intensity), static_cast<float>(s.chroma->spill) };
    }
    if (video && s.videoCutoutInfo) {
        l.cutoutEnabled = true;
        l.cutout[0] = static_cast<float>(s.videoCutoutInfo->feather);
        l.cutout[1] = static_cast<float>(s.videoCutoutInfo->expand);
    }
    if (video && s.stroke)
        setCutoutStroke(l, *s.stroke);
    else if (!video && s.photoCutoutStroke)
        setCutoutStroke(l, *s.photoCutoutStroke);
    l.backgroundModel = s.backgroundModel;
    l.fxParametersArray = s.fxParametersArray;
    l.aiEffectInfo = s.aiEffectInfo;
    l.mockupOverPath = s.mockupOverlayPath;
    l.mockupUnderPath = s.mockupUnderlayPath;
    if (mainTrack) {
        l.mZoomType = s.mZoomType;
        l.zoomIntensity = s.zoomIntensity;
    } else if (s.animatorParameters) {
        l.animatorParameters = *s.animatorParameters;
    }
    l.transition = s.transition;
    l.keyframeContext = s.keyframeContext;

    l.volume = static_cast<float>(s.volume);
    l.muted = s.audioMuted || (mainTrack && ctx.page.mainVideoEmbeddedAudioMuted);
    l.denoiseEnabled = s.denoiseEnabled;
    l.denoiseLevel = s.denoiseLevel;
    l.voiceEffect = s.voiceEffect;
    l.fadeInUs = s.fadeInIntervalUs;
    l.fadeOutUs = s.fadeOutIntervalUs;
    if (video)
        setVoiceChange(l, s.voiceChangeParams, ctx);
    return l;
}

std::optional<CompositionLayer> musicLayer(const MusicItem& m, const BuildContext& ctx)
{
    if (m.sliceDurationUs <= 0) {
        SPDLOG_DEBUG("buildAllLayers: skipping music {} -- non-positive sliceDurationUs", m.uuid);
        return std::nullopt;
    }
    std::string path = ctx.resolve(m.path);
    if (path.empty()) {
        SPDLOG_DEBUG("buildAllLayers: skipping music {} -- empty path", m.uuid);
        return std::nullopt;
    }
    CompositionLayer l;
    l.kind = layer_kind::Audio;
    l.uuid = m.uuid;
    l.sourcePath = std::move(path);
    l.startUs = m.startTimeUs;
    l.endUs = m.startTimeUs + m.sliceDurationUs;
    l.mSpeed = m.speed;
    const double speed = m.speed > 0.0 ? m.speed : 1.0;
    const std::int64_t sourceLength
        = speed == 1.0 ? m.sliceDurationUs : static_cast<std::int64_t>(static_cast<double>(m.sliceDurationUs) * speed);
    l.sourceInUs = m.beginUs;
    l.sourceOutUs = m.beginUs + sourceLength;
    l.zOrder = m.mZOrder;
    l.volume = static_cast<float>(m.volume);
    l.muted = m.isMuted;
    l.denoiseEnabled = m.denoiseEnabled;
    l.denoiseLevel = m.denoiseLevel;
    l.voiceEffect = m.voiceEffect;
    l.fadeInUs = m.hasFadeIn ? m.fadeInDurationUs : 0;
    l.fadeOutUs = m.hasFadeOut ? m.fadeOutDurationUs : 0;
    l.keyframeContext = m.keyframeContext;
    setVoiceChange(l, m.voiceChangeParams, ctx);
    return l;
}

std::int32_t textStacking(std::size_t trackIndex, std::int32_t laneIndex)
{
    const std::int64_t z = kTextStackingBase + static_cast<std::int64_t>(trackIndex) + std::max(0, laneIndex);
    return static_cast<std::int32_t>(std::min<std::int64_t>(z, kMaxTextStacking));
}

TextLayerStyle textStyleOf(const SubtitleItem& t)
{
    TextLayerStyle s;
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
    s.hasCaptionTemplate = !t.captionTemplateID.empty();
    s.letterSpacing = t.letterSpacing;
    s.lineHeight = t.lineHeight;
    s.posXNorm = t.posXNorm;
    s.posYNorm = t.posYNorm;
    s.anchorPointX01 = t.anchorPointX01;
    s.anchorPointY01 = t.anchorPointY01;
    s.offsetXBase375 = t.offsetXBase375;
    s.offsetYBase375 = t.offsetYBase375;
    s.titleType = t.titleType;
    s.textType = t.textType;
    return s;
}

std::optional<CompositionLayer> textLayer(const SubtitleItem& t, std::size_t trackIndex)
{
    if (t.endTimeUs <= t.startTimeUs) {
        SPDLOG_DEBUG("buildAllLayers: skipping text {} -- empty range", t.uuid);
        return std::nullopt;
    }
    CompositionLayer l;
    l.kind = layer_kind::Text;
    l.uuid = t.uuid;
    l.content = t.content;
    l.startUs = t.startTimeUs;
    l.endUs = t.endTimeUs;
    l.zOrder = textStacking(trackIndex, t.laneIndex);
    l.textStyle = textStyleOf(t);
    l.transform = t.transform;
    l.opacity = static_cast<float>(t.opacity);
    l.blendMode = t.blendMode;
    l.mask = t.mask;
    l.keyframeContext = t.keyframeContext;
    if (t.animatorParameters)
        l.animatorParameters = *t.animatorParameters;
    if (t.subtitleAnimation.type != 0 || t.subtitleAnimation.typeRaw != 0)
        l.subtitleAnimation = t.subtitleAnimation;
    l.titleTemplateMd5 = t.titleTemplateMd5;
    l.titleTemplateTexts = t.titleTemplateTexts;
    l.titleTemplateJSON = t.titleTemplateJSON;
    l.volume = static_cast<float>(t.volume);
    return l;
}

// The speech of a text item as an audio layer over the item's range.
std::optional<CompositionLayer> speechLayer(const SubtitleItem& t, std::size_t trackIndex, const BuildContext& ctx)
{
    if (!t.ttsInfo || t.ttsInfo->audioFilePath.empty() || ctx.folder.empty() || t.endTimeUs <= t.startTimeUs)
        return std::nullopt;
    const auto file = resolveTtsAudioPath(ctx.folder, t.ttsInfo->audioFilePath);
    std::error_code ec;
    if (!file || !std::filesystem::is_regular_file(*file, ec))
        return std::nullopt;
    const double speed = t.ttsInfo->speed > 0.0 ? t.ttsInfo->speed : 1.0;
    CompositionLayer l;
    l.kind = layer_kind::Audio;
    l.uuid = t.uuid;
    l.sourcePath = pathToUtf8(*file);
    l.startUs = t.startTimeUs;
    l.endUs = t.endTimeUs;
    l.mSpeed = speed;
    l.sourceInUs = std::max<std::int64_t>(0, std::llround(t.ttsInfo->start * 1e6));
    const std::int64_t length = t.ttsInfo->length > 0.0
        ? std::llround(t.ttsInfo->length * 1e6)
        : static_cast<std::int64_t>(static_cast<double>(t.endTimeUs - t.startTimeUs) * speed);
    l.sourceOutUs = l.sourceInUs + length;
    l.zOrder = textStacking(trackIndex, t.laneIndex);
    l.volume = static_cast<float>(t.volume);
    l.keyframeContext = t.keyframeContext;
    return l;
}

// A sounding layer that picks up exactly where an earlier layer of the same source stopped
// plays on without the click-removal fades at the joint, and continues that layer's voice
// effect state when both use the same effect.
void joinSeamlessAudio(std::vector<CompositionLayer>& layers)
{
    std::vector<CompositionLayer*> sounding;
    for (CompositionLayer& l : layers) {
        if ((l.kind == layer_kind::Video || l.kind == layer_kind::Audio) && !l.muted && !l.sourcePath.empty()
            && l.speedPoints.empty())
            sounding.push_back(&l);
    }
    std::stable_sort(sounding.begin(), sounding.end(), [](const CompositionLayer* a, const CompositionLayer* b) {
        return std::tie(a->sourcePath, a->startUs) < std::tie(b->sourcePath, b->startUs);
    });
    for (std::size_t i = 1; i < sounding.size(); ++i) {
        CompositionLayer& prev = *sounding[i - 1];
        CompositionLayer& cur = *sounding[i];
        if (prev.sourcePath != cur.sourcePath || prev.endUs != cur.startUs || prev.isReverse != cur.isReverse
            || prev.mSpeed != cur.mSpeed)
            continue;
        const bool continues = cur.isReverse ? cur.sourceOutUs == prev.sourceInUs : cur.sourceInUs == prev.sourceOutUs;
        if (!continues)
            continue;
        prev.declickOut = false;
        cur.declickIn = false;
        if (cur.voiceEffect > 0 && cur.voiceEffect == prev.voiceEffect)
            cur.voiceFxShareFromUuid = prev.uuid;
    }
}

} // namespace

TextLayerStyle subtitleStyleFromItem(const SubtitleItem& item) { return textStyleOf(item); }

std::int32_t overlayStackingIndex(std::size_t trackIndex, std::int32_t laneIndex)
{
    const std::int64_t z = static_cast<std::int64_t>(trackIndex) + std::max(0, laneIndex);
    return static_cast<std::int32_t>(std::min<std::int64_t>(z, kMaxOverlayStacking));
}

std::vector<CompositionLayer> buildAllLayers(const PageState& page, const std::filesystem::path& projectFolder)
{
    const BuildContext ctx { page, projectFolder, pathToUtf8(projectFolder) };
    std::vector<CompositionLayer> layers;
    std::size_t count = 0;
    for (const VideoTrack& t : page.videoTracks)
        count += t.items.size();
    for (const SubtitleTrack& t : page.subtitleTracks)
        count += t.items.size();
    for (const AudioTrack& t : page.audioTracks)
        count += t.items.size();
    layers.reserve(count);

    for (std::size_t ti = 0; ti < page.videoTracks.size(); ++ti) {
        const VideoTrack& track = page.videoTracks[ti];
        if (track.muted)
            continue;
        for (const VideoSlice& s : track.items) {
            if (auto l = sliceLayer(s, ti, ti == 0, ctx))
                layers.push_back(std::move(*l));
        }
    }
    std::vector<CompositionLayer> speech;
    for (std::size_t ti = 0; ti < page.subtitleTracks.size(); ++ti) {
        const SubtitleTrack& track = page.subtitleTracks[ti];
        if (track.muted)
            continue;
        for (const SubtitleItem& item : track.items) {
            if (auto l = textLayer(item, ti))
                layers.push_back(std::move(*l));
            if (auto l = speechLayer(item, ti, ctx))
                speech.push_back(std::move(*l));
        }
    }
    for (const AudioTrack& track : page.audioTracks) {
        if (track.muted)
            continue;
        for (const MusicItem& m : track.items) {
            if (auto l = musicLayer(m, ctx))
                layers.push_back(std::move(*l));
        }
    }
    for (CompositionLayer& l : speech)
        layers.push_back(std::move(l));

    std::stable_sort(layers.begin(), layers.end(),
        [](const CompositionLayer& a, const CompositionLayer& b) { return a.startUs < b.startUs; });
    joinSeamlessAudio(layers);
    return layers;
}

} // namespace kx
