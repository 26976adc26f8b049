#include "FullPageFixture.h"

#include "project/storage/Serialization.h"

#include <nlohmann/json.hpp>

namespace kx::test {

namespace {

using Json = nlohmann::json;

std::string compact(const Json& j)
{
    return j.dump();
}

std::string curveText()
{
    Json seg = Json::object();
    seg["start"] = 0.0;
    seg["length"] = 1.0;
    seg["fromPoint"] = { { "x", 0.0 }, { "y", 0.0 } };
    seg["toPoint"] = { { "x", 1.0 }, { "y", 1.0 } };
    seg["controlPoint1"] = { { "x", 0.25 }, { "y", 0.1 } };
    seg["controlPoint2"] = { { "x", 0.75 }, { "y", 0.9 } };
    return compact(Json::array({ seg }));
}

FilterAdjustments someAdjustments(double base)
{
    FilterAdjustments a;
    a.values[FilterAdjustments::Contrast] = base;
    a.values[FilterAdjustments::Hue] = -base;
    a.values[FilterAdjustments::HslBegin + 4] = 0.125; // orange s
    return a;
}

MaskModel customShapeMask()
{
    MaskModel m;
    m.type = toInt(MaskType::CustomShape);
    m.isForward = true;
    m.centerX = 0.25;
    m.centerY = 0.75;
    m.radius = 0.3;
    m.cornerRadius = 0.05;
    m.areaWidth = 0.6;
    m.areaHeight = 0.7;
    m.rotation = 0.5;
    m.spread = 0.1;
    m.scaleX = 1.5;
    m.scaleY = 0.5;
    m.customSVGContent = "<svg/>";
    m.flipHorizontal = true;
    m.flipVertical = true;
    MaskPath path;
    MaskSubpath sub;
    sub.closed = false;
    MaskPathPoint a;
    a.x = -0.1;
    a.y = 0.2;
    a.inHandleX = 0.01;
    a.outHandleY = -0.02;
    a.corner = false;
    MaskPathPoint b;
    b.x = 0.3;
    b.y = -0.4;
    sub.points = { a, b };
    path.subpaths = { sub };
    m.maskPath = path;
    return m;
}

TransitionModel someTransition(int i)
{
    TransitionModel t;
    t.type = static_cast<TransitionType>(301);
    t.intervalUs = 500000 + i;
    t.scriptUUID = "script-" + std::to_string(i);
    t.startOffsetUs = 1000 + i;
    t.loopLength = 1500000;
    t.intensity = 0.5f;
    return t;
}

KeyframeContext someContext(int kind)
{
    KeyframeContext c;
    c.original = makeFullKeyframe(0);
    c.original.type = kind;
    c.original.interpolateType = 0;
    c.original.interpolation = 0;
    c.original.curvePoints.clear();
    c.keyframeArray = { makeFullKeyframe(-5000), makeFullKeyframe(2000000) };
    c.keyframeArray[1].interpolateType = 2;
    c.keyframeArray[1].interpolation = 2;
    c.keyframeArray[1].curvePoints.clear();
    c.windowsFilterGradeInNodes = true; // written whenever there are keyframes
    c.maskSVGInfo = compact(Json { { "a", 1 }, { "b", "two" } });
    return c;
}

} // namespace

Keyframe makeFullKeyframe(std::int64_t timeOffsetUs)
{
    Keyframe k;
    k.type = 1;
    k.positionX = 0.25;
    k.positionY = 0.75;
    k.scale = 1.5;
    k.radians = 0.3;
    k.alpha = 0.5;
    k.offsetX = 0.1;
    k.offsetY = -0.1;
    k.centerX = 0.4;
    k.centerY = 0.6;
    k.anchorPointX = 0.2;
    k.anchorPointY = 0.8;
    k.interpolateType = 90000;
    k.interpolation = 0;
    k.curvePoints = curveText();
    k.timeOffsetUs = timeOffsetUs;
    k.borderModel.hexColor = "FF0000FF";
    k.borderModel.width = 3.5;
    k.mask.type = 3;
    k.mask.isForward = true;
    k.mask.radius = 0.2;
    k.scaleX = 1.25f;
    k.scaleY = 0.75f;
    k.panningScale = 1.1;
    k.volume = 0.5f;
    k.frameMaskScaleX = 0.9;
    k.frameMaskScaleY = 1.2;
    k.sizePercentX = 50.0;
    k.sizePercentY = 60.0;
    k.color = static_cast<std::int32_t>(0xFF112233u);
    k.strokeColor = 0x7F445566;
    k.strokeWidth = 2.0;
    k.backgroundColor = -1;
    k.backgroundRadius = 4.0;
    k.shadowColor = 0x10203040;
    k.shadowRadius = 5.0;
    k.shadowOffsetX = 1.0;
    k.shadowOffsetY = -1.0;
    k.kern = 0.5;
    k.lineSpacingScale = 1.5;
    k.fontPointSize = 48.0;
    k.backgroundPaddingH = 2.0;
    k.backgroundPaddingV = 3.0;
    k.backgroundOffsetX = 0.1;
    k.backgroundOffsetY = 0.2;
    k.textBold = 1;
    k.textItalic = 0;
    k.textUnderline = 1;
    k.textAlignment = 2;
    k.textListStyle = 1;
    k.textCase = 3;
    k.textAnchorBox = 0;
    k.textWidthBehavior = 1;
    k.textWidthNorm = 0.8;
    k.blur.type = 4;
    k.blur.radius = 12.0;
    k.blur.centerX = 0.3;
    k.blur.centerY = 0.7;
    k.filterAdjust = someAdjustments(0.2);
    k.filterIntensity = 0.75;
    return k;
}

VideoSlice makeFullVideoSlice(const std::string& base, int i)
{
    VideoSlice s;
    s.uuid = "slice-" + std::to_string(i);
    s.beginUs = 1000 + i;
    s.endUs = 5001000 + i;
    s.displayDurationUs = 2500000;
    s.durationUsWithSpeed = 2500000;
    s.startTimeUs = 2500000LL * i;
    s.laneIndex = 2;
    s.lanePinned = true;
    s.isGap = i % 3 == 2;
    s.mSpeed = 2.0;
    s.volume = 0.5;
    s.opacity = 0.75;
    s.audioMuted = true;
    s.denoiseEnabled = true;
    s.denoiseLevel = 3;
    s.fadeInIntervalUs = 100000;
    s.fadeOutIntervalUs = 200000;
    s.isFlip = true;
    s.isMirror = true;
    s.isReverse = true;
    s.lockedInEditor = true;
    s.manualLocked = true;
    s.scaleMode = 1000;
    s.blendMode = static_cast<BlendMode>(5);
    s.representationType = 7;
    s.fillCropMode = 2;
    s.fillingHighlight = true;
    s.fillDisableChangeFrame = true;

    VideoSliceSourceRecord& m = s.mediaInfo;
    const bool mosaic = i % 3 == 1;
    m.type = mosaic ? media_type::Mosaic : media_type::Video;
    m.imagePath = base + "/Asset/clip" + std::to_string(i) + ".mp4";
    m.imagePreviewPath = "/outside/preview.png";
    m.imagePreviewFrameCount = 4;
    m.imageWidth = 1920;
    m.imageHeight = 1080;
    m.durationUs = 10000000;
    m.fps = 29.97;
    m.hasAudio = true;
    m.gopUs = 40000;
    m.videoCodecName = "h264";
    m.originalFileName = "holiday \xC3\xA9t\xC3\xA9.mp4";
    m.localIdentifier = "local";
    m.mediaIdentifier = "media";
    m.creationDateMs = 1700000000000;
    m.builtinSubType = 8000;
    m.resourceLibraryType = 12;
    m.name = "Clip";
    m.packId = "pack";
    m.packItemId = "item";
    m.isAnimated = true;
    m.fromElements = true;
    m.isGif = true;
    m.resizeProperty = compact(Json { { "k", 1 } });
    m.frozenFrameSource = compact(Json::array({ 1, 2 }));
    m.aiResultInfo = "\"text blob\"";
    m.svg = "<svg width=\"10\" height=\"20\"/>";

    s.transition = someTransition(i);
    s.keyframeContext = someContext(0);
    s.backgroundModel.type = 3;
    s.backgroundModel.color = static_cast<std::int32_t>(0x80FF0000u);
    s.backgroundModel.blurRadius = 12;
    s.backgroundModel.imagePath = base + "/Asset/bg.png";
    s.backgroundModel.gradientId = "grad";
    s.canvasModel.scale = 0.5;
    s.canvasModel.identityScaleMode = 1000;
    s.canvasModel.offsetX = 0.1;
    s.canvasModel.offsetY = 0.2;
    SliceTransform& t = s.transform;
    t.posXNorm = 0.3;
    t.posYNorm = 0.4;
    t.scale = 1.5;
    t.scaleX = 1.25;
    t.scaleY = 0.75;
    t.rotationDeg = 45.0;
    t.anchorPointX01 = 0.1;
    t.anchorPointY01 = 0.9;
    t.offsetXBase375 = 10.0;
    t.offsetYBase375 = -10.0;
    t.gridPosition = 4;
    t.panningScaleCommitted = 1.2;
    t.pipBaseRectVersion = 2;
    s.mZoomType = 1002;
    s.transitionSliceId = 42;
    s.borderWidth = 3;
    s.borderColor = 0x80FFFF00u;
    s.blurModel.type = 1;
    s.blurModel.radius = 8.0;
    s.mCropRectF = CropRectF { 0.1, 0.2, 0.9, 0.8, -12.5 };
    s.mask = customShapeMask();
    if (mosaic) {
        s.mosaic.type = 3;
        s.mosaic.size = 12.0;
        s.mosaic.uuid = "mosaic-shape";
        s.mosaic.maskSvgContent = "<svg width=\"4\" height=\"3\"/>";
        s.mosaic.width = 4;
        s.mosaic.height = 3;
        Json written = s.mosaic;
        s.mosaicRaw = compact(written);
    } else {
        // A magnifier block carried for the mobile app, with a key this program does not know.
        const Json raw = { { "uuid", "lens" }, { "maskSVGContent", "<svg/>" }, { "zoomScale", 3.0 },
            { "border", { { "hexColor", "00FF00FF" }, { "width", 8.0 }, { "drawType", 2 } } }, { "futureKey", true } };
        s.magnifierRaw = compact(raw);
        from_json(raw, s.magnifier);
    }
    s.opaqueIosFrameMask = compact(Json { { "frame", 1 } });
    s.opaqueIosConstraints = compact(Json::array({ "a" }));
    s.opaqueIosParentGroup = "5";
    s.opaqueIosStickerGroup = "true";
    s.opaqueIosAutoLayout = compact(Json { { "x", { { "y", 2 } } } });
    s.isAspectWithIdentityScaleMode = true;
    s.aspectScaleToMode = "fit";
    s.reverseInfo.valid = true;
    s.reverseInfo.mediaInfo.type = media_type::Video;
    s.reverseInfo.mediaInfo.imagePath = base + "/Reversed/r.mp4";
    s.reverseInfo.mediaInfo.durationUs = 4000000;
    s.reverseInfo.startUs = 100;
    s.reverseInfo.durationUs = 4000000;
    s.extractedAudioUuid = "audio-x";

    FilterState f;
    f.type = 2000;
    f.filterId = 9876543210LL;
    f.intensity = 0.6;
    f.name = "Warm";
    f.path = base + "/Filter/lut.cube";
    f.adjustArray = { { "Contrast", 0.3 }, { "sharpness", 0.2 }, { "Exposure", -0.1 } };
    f.hslVersion = 2;
    f.hsl[0] = 0.1;
    f.hsl[23] = -0.2;
    f.extraAdjustArray = compact(Json::array({ Json { { "name", "exposure" }, { "value", 0.5 } } }));
    s.filter = f;
    s.keyframeContext.original.filterAdjust = someAdjustments(0.4);

    FxParameters fx;
    fx.uniqueKey = "glitch";
    fx.localStart = 0.5;
    fx.length = 1.5;
    fx.loopLength = 0.25;
    fx.params = { { "amount", 0.7 }, { "speed", 2.0 } };
    s.fxParametersArray = { fx, FxParameters { "plain", 0.0, 1.0, 0.0, {} } };

    AiEffectInfo ai;
    ai.effectID = "body-glow";
    ai.displayName = "Glow";
    ai.params = { { "strength", 0.5 } };
    ai.componentVersion = "1.2";
    ai.localStart = 0.25;
    ai.length = 2.0;
    ai.extra = compact(Json { { "params", { { "mode", "soft" } } }, { "vendorKey", 3 } });
    s.aiEffectInfo = ai;

    AnimatorParameters anim;
    anim.inItem = { 3, 0.5 };
    anim.outItem = { 4, 1.0 };
    anim.overallItem = { 0, 0.0 };
    {
        Json written = anim;
        written["extra"] = "kept";
        anim.rawJson = compact(written);
    }
    s.animatorParameters = anim;
    s.chroma = ChromaState { 0.2, 0.8, static_cast<std::int32_t>(0xFF00FF80u), 0.6, 0.3 };
    s.videoCutoutInfo = CutoutState { "masks/dir", "fallback/dir", 0.5, 1.5 };
    {
        Json written = Json::object();
        written["masksDirectory"] = "masks/dir";
        written["fallbackMasksDirectory"] = "fallback/dir";
        written["feather"] = 0.5;
        written["expand"] = 1.5;
        written["vendor"] = "x";
        s.videoCutoutInfoRaw = compact(written);
    }
    s.stroke = CutoutStrokeState { 5, 2.0, 3.0, "FF00FFFF" };
    s.strokeRaw = compact(Json { { "distance", 3.0 }, { "hexColor", "FF00FFFF" }, { "size", 2.0 }, { "type", 5 } });
    s.photoCutout = PhotoCutoutState { base + "/Asset/mask.png", base + "/Asset/cut.png", true };
    s.photoCutoutStroke = CutoutStrokeState { 0, 1.0, 0.0, "000000FF" };
    s.speedPoints = { { 0.0, 0.0 }, { 0.5, 0.4 }, { 1.0, -0.2 } };
    s.voiceChangeParams = VoiceChangeParams { "voice-1", base + "/Voice/v.m4a", 100, 2000, "Robot" };
    s.voiceEffect = 3;
    s.curveSpeedPresetType = 2;
    s.audioTimePitch = "spectral";
    s.bgmVolume = 0.3;
    s.dontKeepRatio = true;
    s.lockedRatio = 1.777;
    s.componentJSON = "{\"c\":1}";
    s.freezeTimeUs = 123456;
    s.imageRemoveBgMaskPath = "/abs/mask.png";
    s.draftDirPath = "/abs/draft";
    s.zoomIntensity = 1.5f;
    s.rotation = 3;
    s.svgColorMap = compact(Json { { "FF0000", "00FF00" } });
    s.videoSRParams = compact(Json { { "sr", 2 } });
    s.videoFIParams = compact(Json { { "fi", 60 } });
    s.svgEditorInfo = compact(Json::array({ 1, Json { { "x", nullptr } } }));
    s.frameSVGInfo.createTimeMs = 1700000000001;
    s.frameSVGInfo.identifier = "frame-1";
    s.frameSVGInfo.imagePath = "frames/f.png";
    s.frameSVGInfo.ratioWidth = 16;
    s.frameSVGInfo.ratioHeight = 9;
    s.frameSVGInfo.resourceLibraryType = 3002;
    s.frameSVGInfo.valid = true;
    {
        Json written = s.frameSVGInfo;
        s.frameSVGInfoRaw = compact(written);
    }
    s.isVisibleComponent = true;
    s.frameStrokeInfo = compact(Json { { "stroke", 1.5 } });
    return s;
}

SubtitleItem makeFullSubtitleItem(int i)
{
    SubtitleItem s;
    s.uuid = "text-" + std::to_string(i);
    s.startTimeUs = 1000000LL * i;
    s.endTimeUs = 1000000LL * i + 900000;
    s.laneIndex = 1;
    s.lanePinned = true;
    s.content = "Line one\nL\xC3\xAEne two \xE2\x9C\x93";
    s.placeholder = "Type here";
    s.fontFamily = "Noto Sans";
    s.fontStyle = "Bold";
    s.fontPointSize = 48.0;
    s.bold = true;
    s.italic = true;
    s.underline = true;
    s.fillColor = 0xFFFFFFFFu;
    s.strokeColor = 0;
    s.strokeWidth = 2.0;
    s.borderEnabled = true;
    s.shadowEnabled = true;
    s.shadowColor = 0x80000000u;
    s.shadowBlur = 10;
    s.shadowOffsetX = 1.0;
    s.shadowOffsetY = 2.0;
    s.backgroundEnabled = true;
    s.backgroundColor = 0x40FFFFFFu;
    s.backgroundRadius = 6;
    s.backgroundPaddingX = 1.0;
    s.backgroundPaddingY = 2.0;
    s.backgroundOffsetX = 0.5;
    s.backgroundOffsetY = -0.5;
    s.alignment = 2;
    s.listStyle = 1;
    s.textCase = 1;
    s.anchorBox = 2;
    s.widthBehavior = 1;
    s.widthNorm = 0.7;
    s.letterSpacing = 3;
    s.lineHeight = 4;
    s.posXNorm = 0.3;
    s.posYNorm = 0.6;
    s.centerX01 = 0.31;
    s.centerY01 = 0.61;
    s.anchorPointX01 = 0.2;
    s.anchorPointY01 = 0.8;
    s.offsetXBase375 = 5.0;
    s.offsetYBase375 = -5.0;
    s.gridPosition = 2;
    s.panningScaleCommitted = 1.3;
    s.variantType = "variant";
    s.zOrder = 4;
    s.transform.posXNorm = 0.3;
    s.transform.rotationDeg = 10.0;
    s.transform.scaleX = 2.0;
    s.locked = true;
    s.autoCaptionGenerated = true;
    s.manualLocked = true;
    s.fillingHighlight = true;
    s.srtImported = true;
    s.srtImportId = "import-1";
    s.wordTimings = { { "Line", 0, 300000, 0 }, { "one", 300000, 600000, 2 } };
    s.fillerCleaned = true;
    s.translationStale = true;
    s.captionGenerateSource = 2;
    s.fontLineHeightScale = 1.2;
    s.opacity = 0.8;
    s.keyframeContext = someContext(1);
    s.mask.type = 4;
    s.mask.isForward = false;
    s.mask.areaHeight = 0.25;
    s.opaqueIosFrameMask = compact(Json { { "m", 1 } });
    s.opaqueIosConstraints = "1";
    s.opaqueIosParentGroup = compact(Json::array({ 1, 2, 3 }));
    s.opaqueIosStickerGroup = "\"g\"";
    s.opaqueIosAutoLayout = "false";
    s.sourceUUID = "src";
    s.sourceMediaIdentifier = "srcmedia";
    s.captionID = "cap";
    s.taskID = "task";
    s.captionTemplateID = "tpl";
    s.languageCode = "de";
    s.languageSource = 1;
    s.isTransition = true;
    s.targetTrack = 2;
    s.titleType = 22;
    s.id = 77777777777LL;
    s.textType = 3;
    s.lineDirection = 1;
    s.dateIntervalMs = 3600000;
    s.maxLines = 2;
    s.maxWidth = 0.9;
    s.maxHeight = 0.5;
    s.minWidth = 0.1;
    s.minHeight = 0.05;
    s.titleTemplateMd5 = "md5";
    s.titleTemplateUniqueId = "uid";
    s.titleTemplatePreviewPath = "/abs/preview.png";
    s.titleTemplateTexts = { "A", "B" };
    s.listIconFilePath = "/abs/icon.png";
    s.textArray = { "x", "y", "z" };
    AnimatorParameters anim;
    anim.inItem = { 1, 0.3 };
    {
        Json written = anim;
        anim.rawJson = compact(written);
    }
    s.animatorParameters = anim;
    s.subtitleAnimation = SubtitleAnimationModel { 4, 4, 0.5, "FFCC01FF" };
    s.titleTemplateJSON = compact(Json { { "tpl", { 1, 2 } } });
    s.listComponentJSONs = compact(Json::array({ Json { { "c", "d" } } }));
    TtsInfo tts;
    tts.uuid = "tts-task";
    tts.sessionID = "session";
    tts.audioFilePath = "/abs/tts.m4a";
    tts.start = 0.5;
    tts.length = 2.5;
    tts.speed = 1.25;
    tts.voiceId = "v1";
    tts.voiceName = "Anna";
    tts.sourceText = "Line one";
    tts.resultInfo = compact(Json { { "modelInfo", { { "m", 1 } } }, { "params", { { "prompt", "p" } } } });
    tts.extras = compact(Json { { "futureKey", 3 } });
    s.ttsInfo = tts;
    s.localTaskID = "local-task";
    s.volume = 2.5;
    s.blendMode = 3;
    s.textVerticalAnchor = 1;
    return s;
}

MusicItem makeFullMusicItem(const std::string& base, int i)
{
    MusicItem m;
    m.uuid = "music-" + std::to_string(i);
    m.mType = 2;
    m.startTimeUs = 500000LL * i;
    m.beginUs = 1000;
    m.sliceDurationUs = 400000;
    m.durationUs = 9000000;
    m.laneIndex = 1;
    m.lanePinned = true;
    m.volume = 0.4;
    m.speed = 1.5;
    m.hasFadeIn = true;
    m.hasFadeOut = true;
    m.fadeInDurationUs = 1000;
    m.fadeOutDurationUs = 2000;
    m.denoiseEnabled = true;
    m.denoiseLevel = 2;
    m.mZOrder = 3;
    m.name = "Song";
    m.path = base + "/Music/Custom/song" + std::to_string(i) + ".m4a";
    m.packId = "p";
    m.packItemId = "0";
    m.assetIdentifier = "asset";
    m.locked = true;
    m.keyframeContext = someContext(4);
    m.isMuted = true;
    m.isAutoBeatsEnabled = true;
    m.autoBeatsIntensity = 2;
    m.isVisibleComponent = true;
    m.voiceChangeParams = VoiceChangeParams { "voice", base + "/Voice/x.m4a", 0, 400000, "" };
    m.voiceEffect = 7;
    m.subtype = 1;
    m.subArray = compact(Json::array({ Json { { "s", 1 } } }));
    return m;
}

PageState makeFullPage(const std::string& base)
{
    PageState p;
    p.version = 139;
    p.createVersion = 120;
    p.clientType = 3;
    p.mDurationMs = 12345;
    p.mCursorTimeMs = 678;
    p.mCursorProgress = 0.25;
    p.mCursorSection = 2;
    p.mActionType = 4;
    p.mActionTargetType = 5;
    p.mFrameType = 2004;
    p.renderRatioWidth = 1080;
    p.renderRatioHeight = 1920;
    p.lockingRenderRatioSize = true;
    p.playbackSizeW = 720;
    p.playbackSizeH = 1280;
    p.dpr = 2.0;
    p.hideFullEditEntry = true;
    p.fillCropMode = 1;
    p.fillKeepAudioOfUserVideo = true;
    p.fillDisableChangeFrame = true;
    p.mainVideoEmbeddedAudioMuted = true;
    p.timelineZoomPxPerMs = 0.125;
    p.headTransition = someTransition(100);
    p.tailTransition = someTransition(200);

    VideoTrack main;
    main.uuid = "main";
    main.zOrder = 0;
    for (int i = 0; i < 3; ++i)
        main.items.push_back(makeFullVideoSlice(base, i));
    VideoTrack overlay;
    overlay.uuid = "overlay";
    overlay.zOrder = 2;
    overlay.muted = true;
    overlay.locked = true;
    overlay.items.push_back(makeFullVideoSlice(base, 3));
    VideoTrack empty;
    empty.uuid = "empty-lane";
    p.videoTracks = { main, overlay, empty };

    AudioTrack audio;
    audio.uuid = "audio";
    audio.zOrder = 1;
    audio.items = { makeFullMusicItem(base, 0), makeFullMusicItem(base, 1) };
    p.audioTracks = { audio };

    SubtitleTrack text;
    text.uuid = "text";
    text.locked = true;
    text.items = { makeFullSubtitleItem(0), makeFullSubtitleItem(1) };
    p.subtitleTracks = { text, SubtitleTrack {} };
    return p;
}

} // namespace kx::test
