#include "project/storage/VideoSliceJson.h"
#include "utils/json/JsonFile.h"

#include "project/package/AiEffectInfoJson.h"
#include "project/storage/FilterJson.h"
#include "project/storage/JsonFields.h"
#include "project/storage/KeyframeJson.h"
#include "project/storage/MaskJson.h"
#include "project/storage/MusicItemJson.h"
#include "project/storage/SliceMediaJson.h"
#include "project/storage/TransitionJson.h"
#include "utils/json/OpaqueBlob.h"

namespace kx {

using namespace jsonfield;

namespace {

// Older files kept the colour grade only in the slice's filter; the keyframes now carry it.
void migrateLegacyFilterGrade(VideoSlice& s)
{
    if (!s.filter)
        return;
    const FilterState& filter = *s.filter;
    KeyframeContext& context = s.keyframeContext;

    if (!context.original.filterAdjust) {
        const FilterAdjustments set = FilterAdjustments::fromList(filter);
        if (!set.isNeutral()) {
            context.original.filterAdjust = set;
            context.original.filterIntensity = filter.intensity;
        }
    }

    if (context.keyframeArray.empty() || context.windowsFilterGradeInNodes)
        return;
    const FilterAdjustments set = FilterAdjustments::fromList(filter);
    const double intensity = filter.type != 0 ? filter.intensity : 1.0;
    for (const Keyframe& k : context.keyframeArray) {
        if (k.filterAdjust || differs(k.filterIntensity, 1.0))
            return;
    }
    if (set.isNeutral() && !differs(intensity, 1.0))
        return;
    for (Keyframe& k : context.keyframeArray) {
        if (!set.isNeutral())
            k.filterAdjust = set;
        k.filterIntensity = intensity;
    }
}

template <typename T> std::optional<T> readOptionalObject(const Json& j, std::string_view key)
{
    const Json* v = member(j, key);
    if (!v || !v->is_object())
        return std::nullopt;
    T record;
    from_json(*v, record);
    return record;
}

// A raw object as read, parsed back; anything that is not an object starts empty.
Json rawObject(const std::string& raw)
{
    if (raw.empty())
        return Json::object();
    Json parsed = parseJsonOrDiscarded(raw);
    return parsed.is_object() ? parsed : Json::object();
}

} // namespace

void from_json(const nlohmann::json& j, SpeedPoint& p)
{
    p.x = doubleOr(j, "x", 0.0);
    p.y = doubleOr(j, "y", 0.0);
}

void to_json(nlohmann::json& j, const SpeedPoint& p)
{
    j = nlohmann::json::object();
    j["x"] = p.x;
    j["y"] = p.y;
}

void from_json(const nlohmann::json& j, VideoSlice& s)
{
    s.uuid = stringOr(j, "uuid");
    s.beginUs = timeUsOr(j, "beginUs", 0);
    s.endUs = timeUsOr(j, "endUs", 0);
    s.displayDurationUs = timeUsOr(j, "displayDurationUs", 0);
    s.durationUsWithSpeed = timeUsOr(j, "durationUsWithSpeed", 0);
    s.startTimeUs = timeUsOr(j, "startTimeUs", 0);
    s.laneIndex = int32Or(j, "laneIndex", 0);
    s.lanePinned = boolOr(j, "lanePinned", false);
    s.isGap = boolOr(j, "isGap", false);
    s.mSpeed = speedOr(j, "mSpeed", 1.0);
    s.volume = doubleOr(j, "volume", 1.0);
    s.opacity = doubleOr(j, "opacity", 1.0);
    s.audioMuted = boolOr(j, "audioMuted", false);
    s.denoiseEnabled = boolOr(j, "denoiseEnabled", false);
    s.denoiseLevel = int32Or(j, "denoiseLevel", 1);
    s.fadeInIntervalUs = timeUsOr(j, "fadeInIntervalUs", 0);
    s.fadeOutIntervalUs = timeUsOr(j, "fadeOutIntervalUs", 0);
    s.isFlip = boolOr(j, "isFlip", false);
    s.isMirror = boolOr(j, "isMirror", false);
    s.isReverse = boolOr(j, "isReverse", false);
    s.lockedInEditor = boolOr(j, "lockedInEditor", false);
    s.manualLocked = boolOr(j, "manualLocked", false);
    s.scaleMode = int32Or(j, "scaleMode", 1001);
    s.blendMode = static_cast<BlendMode>(int32Or(j, "blendMode", 0));
    s.representationType = int32Or(j, "representationType", 0);
    s.fillCropMode = int32Or(j, "fillCropMode", 0);
    s.fillingHighlight = boolOr(j, "fillingHighlight", false);
    s.fillDisableChangeFrame = boolOr(j, "fillDisableChangeFrame", false);
    if (const Json* v = member(j, "mediaInfo"))
        from_json(*v, s.mediaInfo);
    if (const Json* v = member(j, "transition"))
        from_json(*v, s.transition);
    if (const Json* v = member(j, "keyframeContext"))
        from_json(*v, s.keyframeContext);
    if (const Json* v = member(j, "backgroundModel"))
        from_json(*v, s.backgroundModel);
    if (const Json* v = member(j, "canvasModel"))
        from_json(*v, s.canvasModel);
    if (const Json* v = member(j, "transform"))
        from_json(*v, s.transform);
    s.mZoomType = int32Or(j, "mZoomType", toInt(ZoomType::None));
    s.transitionSliceId = int64Or(j, "transitionSliceId", 0);
    s.borderWidth = int32Or(j, "borderWidth", 0);
    s.borderColor = uint32Or(j, "borderColor", kOpaqueWhiteArgb);
    if (const Json* v = member(j, "blurModel"))
        from_json(*v, s.blurModel);
    if (const Json* v = member(j, "mCropRectF"))
        from_json(*v, s.mCropRectF);
    if (const Json* v = member(j, "mask"))
        from_json(*v, s.mask);
    if (const Json* v = member(j, "mosaic")) {
        from_json(*v, s.mosaic);
        readOpaqueBlob(s.mosaicRaw, j, "mosaic");
    }
    if (const Json* v = member(j, "magnifier")) {
        from_json(*v, s.magnifier);
        readOpaqueBlob(s.magnifierRaw, j, "magnifier");
    }
    readOpaqueBlob(s.opaqueIosFrameMask, j, "opaqueIosFrameMask");
    readOpaqueBlob(s.opaqueIosConstraints, j, "opaqueIosConstraints");
    readOpaqueBlob(s.opaqueIosParentGroup, j, "opaqueIosParentGroup");
    readOpaqueBlob(s.opaqueIosStickerGroup, j, "opaqueIosStickerGroup");
    readOpaqueBlob(s.opaqueIosAutoLayout, j, "opaqueIosAutoLayout");
    s.isAspectWithIdentityScaleMode = boolOr(j, "isAspectWithIdentityScaleMode", false);
    s.aspectScaleToMode = stringOr(j, "aspectScaleToMode");
    if (const Json* v = member(j, "reverseInfo"); v && v->is_object())
        from_json(*v, s.reverseInfo);
    s.extractedAudioUuid = stringOr(j, "extractedAudioUuid");
    if (auto filter = readOptionalObject<FilterState>(j, "filter"))
        s.filter = std::move(filter);
    migrateLegacyFilterGrade(s);
    if (const Json* v = member(j, "fxParametersArray"); v && v->is_array()) {
        std::vector<FxParameters> list;
        list.reserve(v->size());
        for (const Json& e : *v) {
            FxParameters fx;
            from_json(e, fx);
            list.push_back(std::move(fx));
        }
        s.fxParametersArray = std::move(list);
    }
    if (const Json* v = member(j, "aiEffectInfo"); v && v->is_object())
        s.aiEffectInfo = aiEffectInfoFromJson(*v);
    if (auto anim = readOptionalObject<AnimatorParameters>(j, "animatorParameters"))
        s.animatorParameters = std::move(anim);
    if (auto chroma = readOptionalObject<ChromaState>(j, "chroma"))
        s.chroma = std::move(chroma);
    if (const Json* v = member(j, "videoCutoutInfo"); v && v->is_object()) {
        CutoutState c;
        from_json(*v, c);
        s.videoCutoutInfo = std::move(c);
        s.videoCutoutInfoRaw = compactText(*v);
    }
    if (const Json* v = member(j, "stroke"); v && v->is_object()) {
        CutoutStrokeState st;
        from_json(*v, st);
        s.stroke = std::move(st);
        s.strokeRaw = compactText(*v);
    }
    if (auto photo = readOptionalObject<PhotoCutoutState>(j, "photoCutout"))
        s.photoCutout = std::move(photo);
    if (auto stroke = readOptionalObject<CutoutStrokeState>(j, "photoCutoutStroke"))
        s.photoCutoutStroke = std::move(stroke);
    if (const Json* v = member(j, "speedPoints"); v && v->is_array()) {
        std::vector<SpeedPoint> points;
        points.reserve(v->size());
        for (const Json& e : *v) {
            SpeedPoint p;
            from_json(e, p);
            points.push_back(p);
        }
        s.speedPoints = std::move(points);
    }
    s.voiceChangeParams.reset();
    if (auto voice = readOptionalObject<VoiceChangeParams>(j, "voiceChangeParams"))
        s.voiceChangeParams = std::move(voice);
    s.voiceEffect = int32Or(j, "voiceEffect", 0);
    s.curveSpeedPresetType = int32Or(j, "curveSpeedPresetType", 0);
    s.audioTimePitch = stringOr(j, "audioTimePitch");
    s.bgmVolume = doubleOr(j, "bgmVolume", 1.0);
    s.dontKeepRatio = boolOr(j, "dontKeepRatio", false);
    s.lockedRatio = doubleOr(j, "lockedRatio", 0.0);
    s.componentJSON = stringOr(j, "componentJSON");
    s.freezeTimeUs = timeUsOr(j, "freezeTimeUs", 0);
    s.imageRemoveBgMaskPath = stringOr(j, "imageRemoveBgMaskPath");
    s.draftDirPath = stringOr(j, "draftDirPath");
    s.zoomIntensity = floatOr(j, "zoomIntensity", 1.0f);
    s.rotation = int32Or(j, "rotation", 0);
    readOpaqueBlob(s.svgColorMap, j, "svgColorMap");
    readOpaqueBlob(s.videoSRParams, j, "videoSRParams");
    readOpaqueBlob(s.videoFIParams, j, "videoFIParams");
    readOpaqueBlob(s.svgEditorInfo, j, "svgEditorInfo");
    if (const Json* v = member(j, "frameSVGInfo")) {
        readOpaqueBlob(s.frameSVGInfoRaw, j, "frameSVGInfo");
        if (v->is_object())
            from_json(*v, s.frameSVGInfo);
    }
    s.isVisibleComponent = boolOr(j, "isVisibleComponent", false);
    readOpaqueBlob(s.frameStrokeInfo, j, "frameStrokeInfo");
}

void to_json(nlohmann::json& j, const VideoSlice& s)
{
    j = nlohmann::json::object();
    j["uuid"] = s.uuid;
    j["beginUs"] = s.beginUs;
    j["endUs"] = s.endUs;
    j["displayDurationUs"] = s.displayDurationUs;
    j["durationUsWithSpeed"] = s.durationUsWithSpeed;
    j["startTimeUs"] = s.startTimeUs;
    j["laneIndex"] = s.laneIndex;
    j["lanePinned"] = s.lanePinned;
    j["mSpeed"] = s.mSpeed;
    j["volume"] = s.volume;
    j["opacity"] = s.opacity;
    j["audioMuted"] = s.audioMuted;
    j["denoiseEnabled"] = s.denoiseEnabled;
    j["denoiseLevel"] = s.denoiseLevel;
    j["fadeInIntervalUs"] = s.fadeInIntervalUs;
    j["fadeOutIntervalUs"] = s.fadeOutIntervalUs;
    j["isFlip"] = s.isFlip;
    j["isMirror"] = s.isMirror;
    j["isReverse"] = s.isReverse;
    j["lockedInEditor"] = s.lockedInEditor;
    j["manualLocked"] = s.manualLocked;
    j["scaleMode"] = s.scaleMode;
    j["blendMode"] = toInt(s.blendMode);
    j["representationType"] = s.representationType;
    j["fillCropMode"] = s.fillCropMode;
    j["fillingHighlight"] = s.fillingHighlight;
    j["fillDisableChangeFrame"] = s.fillDisableChangeFrame;
    j["mediaInfo"] = s.mediaInfo;
    j["transition"] = s.transition;
    j["keyframeContext"] = s.keyframeContext;
    j["backgroundModel"] = s.backgroundModel;
    j["canvasModel"] = s.canvasModel;
    j["transform"] = s.transform;
    j["mZoomType"] = s.mZoomType;
    j["transitionSliceId"] = s.transitionSliceId;
    j["borderWidth"] = s.borderWidth;
    j["borderColor"] = s.borderColor;
    j["blurModel"] = s.blurModel;
    j["mCropRectF"] = s.mCropRectF;

    writeOpaqueBlob(j, "opaqueIosFrameMask", s.opaqueIosFrameMask);
    writeOpaqueBlob(j, "opaqueIosConstraints", s.opaqueIosConstraints);
    writeOpaqueBlob(j, "opaqueIosParentGroup", s.opaqueIosParentGroup);
    writeOpaqueBlob(j, "opaqueIosStickerGroup", s.opaqueIosStickerGroup);
    writeOpaqueBlob(j, "opaqueIosAutoLayout", s.opaqueIosAutoLayout);

    if (s.mask.type != 0)
        j["mask"] = s.mask;
    if (s.mediaInfo.type == media_type::Mosaic)
        j["mosaic"] = s.mosaic;
    else
        writeOpaqueBlob(j, "mosaic", s.mosaicRaw);
    if (s.mediaInfo.type == media_type::Magnifier)
        j["magnifier"] = s.magnifier;
    else
        writeOpaqueBlob(j, "magnifier", s.magnifierRaw);
    if (s.isAspectWithIdentityScaleMode)
        j["isAspectWithIdentityScaleMode"] = true;
    if (!s.aspectScaleToMode.empty())
        j["aspectScaleToMode"] = s.aspectScaleToMode;
    if (s.reverseInfo.valid)
        j["reverseInfo"] = s.reverseInfo;
    if (!s.extractedAudioUuid.empty())
        j["extractedAudioUuid"] = s.extractedAudioUuid;
    if (s.filter)
        j["filter"] = *s.filter;
    if (!s.fxParametersArray.empty()) {
        Json list = Json::array();
        for (const FxParameters& fx : s.fxParametersArray)
            list.push_back(fx);
        j["fxParametersArray"] = std::move(list);
    }
    if (s.aiEffectInfo)
        j["aiEffectInfo"] = aiEffectInfoToJson(*s.aiEffectInfo);
    if (s.animatorParameters)
        j["animatorParameters"] = *s.animatorParameters;
    if (s.chroma)
        j["chroma"] = *s.chroma;
    if (s.videoCutoutInfo) {
        // Keys of the object as read that this program does not know are kept.
        Json cutout = rawObject(s.videoCutoutInfoRaw);
        cutout["masksDirectory"] = s.videoCutoutInfo->masksDirectory;
        cutout["feather"] = s.videoCutoutInfo->feather;
        cutout["expand"] = s.videoCutoutInfo->expand;
        if (!s.videoCutoutInfo->fallbackMasksDirectory.empty())
            cutout["fallbackMasksDirectory"] = s.videoCutoutInfo->fallbackMasksDirectory;
        j["videoCutoutInfo"] = std::move(cutout);
    }
    if (s.stroke && s.stroke->type != 0) {
        Json stroke = rawObject(s.strokeRaw);
        stroke["type"] = s.stroke->type;
        stroke["size"] = s.stroke->size;
        stroke["distance"] = s.stroke->distance;
        stroke["hexColor"] = s.stroke->hexColor;
        j["stroke"] = std::move(stroke);
    }
    if (s.photoCutout)
        j["photoCutout"] = *s.photoCutout;
    if (s.photoCutoutStroke)
        j["photoCutoutStroke"] = *s.photoCutoutStroke;
    if (!s.speedPoints.empty()) {
        Json points = Json::array();
        for (const SpeedPoint& p : s.speedPoints)
            points.push_back(p);
        j["speedPoints"] = std::move(points);
    }
    if (s.voiceChangeParams)
        j["voiceChangeParams"] = *s.voiceChangeParams;
    if (s.voiceEffect != 0)
        j["voiceEffect"] = s.voiceEffect;
    if (s.curveSpeedPresetType != 0)
        j["curveSpeedPresetType"] = s.curveSpeedPresetType;
    if (!s.audioTimePitch.empty())
        j["audioTimePitch"] = s.audioTimePitch;
    if (differs(s.bgmVolume, 1.0))
        j["bgmVolume"] = s.bgmVolume;
    if (s.dontKeepRatio)
        j["dontKeepRatio"] = true;
    if (differs(s.lockedRatio, 0.0))
        j["lockedRatio"] = s.lockedRatio;
    if (!s.componentJSON.empty())
        j["componentJSON"] = s.componentJSON;
    if (s.freezeTimeUs != 0)
        j["freezeTimeUs"] = s.freezeTimeUs;
    if (!s.imageRemoveBgMaskPath.empty())
        j["imageRemoveBgMaskPath"] = s.imageRemoveBgMaskPath;
    if (!s.draftDirPath.empty())
        j["draftDirPath"] = s.draftDirPath;
    if (differs(s.zoomIntensity, 1.0f))
        j["zoomIntensity"] = static_cast<double>(s.zoomIntensity);
    if (s.rotation != 0)
        j["rotation"] = s.rotation;
    if (s.frameSVGInfo.valid)
        j["frameSVGInfo"] = s.frameSVGInfo;
    else
        writeOpaqueBlob(j, "frameSVGInfo", s.frameSVGInfoRaw);
    if (s.isVisibleComponent)
        j["isVisibleComponent"] = true;
    writeOpaqueBlob(j, "svgColorMap", s.svgColorMap);
    writeOpaqueBlob(j, "videoSRParams", s.videoSRParams);
    writeOpaqueBlob(j, "videoFIParams", s.videoFIParams);
    writeOpaqueBlob(j, "svgEditorInfo", s.svgEditorInfo);
    writeOpaqueBlob(j, "frameStrokeInfo", s.frameStrokeInfo);
    if (s.isGap)
        j["isGap"] = true;
}

} // namespace kx
