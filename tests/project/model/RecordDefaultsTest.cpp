// What a new record holds. Readers of the project file rely on these for absent nested keys, and
// editing code relies on them for new items, so each value is checked against the documented one.
#include "project/model/Model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

TEST(RecordDefaults, PageState)
{
    const PageState p;
    EXPECT_EQ(p.version, 1);
    EXPECT_EQ(p.createVersion, 1);
    EXPECT_EQ(p.clientType, 5);
    EXPECT_EQ(p.mDurationMs, 0);
    EXPECT_EQ(p.mCursorTimeMs, 0);
    EXPECT_EQ(p.mCursorProgress, 0.0);
    EXPECT_EQ(p.mCursorSection, 0);
    EXPECT_EQ(p.mActionType, 0);
    EXPECT_EQ(p.mActionTargetType, 0);
    EXPECT_EQ(p.mFrameType, 2000);
    EXPECT_EQ(p.renderRatioWidth, 1080);
    EXPECT_EQ(p.renderRatioHeight, 1080);
    EXPECT_FALSE(p.lockingRenderRatioSize);
    EXPECT_EQ(p.playbackSizeW, 0);
    EXPECT_EQ(p.playbackSizeH, 0);
    EXPECT_EQ(p.dpr, 1.0);
    EXPECT_FALSE(p.hideFullEditEntry);
    EXPECT_EQ(p.fillCropMode, 0);
    EXPECT_FALSE(p.fillKeepAudioOfUserVideo);
    EXPECT_FALSE(p.fillDisableChangeFrame);
    EXPECT_FALSE(p.mainVideoEmbeddedAudioMuted);
    EXPECT_EQ(p.timelineZoomPxPerMs, 0.0);
    EXPECT_EQ(p.headTransition, TransitionModel {});
    EXPECT_EQ(p.tailTransition, TransitionModel {});
    EXPECT_TRUE(p.videoTracks.empty());
    EXPECT_TRUE(p.audioTracks.empty());
    EXPECT_TRUE(p.subtitleTracks.empty());
}

TEST(RecordDefaults, ReadDefaultsDifferFromNewRecords)
{
    // A page document without a canvas reads as 1920 x 1080 while a new page is square, and an
    // absent text fill reads black while a new text item is white.
    EXPECT_EQ(read_default::kPageCanvasWidth, 1920);
    EXPECT_EQ(read_default::kPageCanvasHeight, 1080);
    EXPECT_EQ(read_default::kSubtitleFillColor, 0xFF000000u);
    EXPECT_EQ(read_default::kSubtitleColor, 0xFF000000u);
    EXPECT_EQ(read_default::kBackgroundColor, 255);
    EXPECT_NE(PageState {}.renderRatioWidth, read_default::kPageCanvasWidth);
    EXPECT_NE(SubtitleItem {}.fillColor, read_default::kSubtitleFillColor);
    EXPECT_NE(BackgroundModel {}.color, read_default::kBackgroundColor);
}

TEST(RecordDefaults, TracksAndTransition)
{
    const VideoTrack v;
    EXPECT_EQ(v.uuid, "");
    EXPECT_EQ(v.zOrder, 0);
    EXPECT_FALSE(v.muted);
    EXPECT_FALSE(v.locked);
    EXPECT_TRUE(v.items.empty());
    EXPECT_EQ(AudioTrack {}.zOrder, 0);
    EXPECT_TRUE(SubtitleTrack {}.items.empty());

    const TransitionModel t;
    EXPECT_EQ(t.type, TransitionType::None);
    EXPECT_EQ(toInt(t.type), 1000);
    EXPECT_EQ(t.intervalUs, 0);
    EXPECT_EQ(t.scriptUUID, "");
    EXPECT_EQ(t.startOffsetUs, 0);
    EXPECT_EQ(t.loopLength, 0);
    EXPECT_EQ(t.intensity, 1.0f);
    EXPECT_TRUE(t.isNone());
}

TEST(RecordDefaults, VideoSliceScalars)
{
    const VideoSlice s;
    EXPECT_EQ(s.uuid, "");
    EXPECT_EQ(s.beginUs, 0);
    EXPECT_EQ(s.endUs, 0);
    EXPECT_EQ(s.displayDurationUs, 0);
    EXPECT_EQ(s.durationUsWithSpeed, 0);
    EXPECT_EQ(s.startTimeUs, 0);
    EXPECT_EQ(s.laneIndex, 0);
    EXPECT_FALSE(s.lanePinned);
    EXPECT_FALSE(s.isGap);
    EXPECT_EQ(s.mSpeed, 1.0);
    EXPECT_EQ(s.volume, 1.0);
    EXPECT_EQ(s.opacity, 1.0);
    EXPECT_FALSE(s.audioMuted);
    EXPECT_FALSE(s.denoiseEnabled);
    EXPECT_EQ(s.denoiseLevel, 1);
    EXPECT_EQ(s.fadeInIntervalUs, 0);
    EXPECT_EQ(s.fadeOutIntervalUs, 0);
    EXPECT_FALSE(s.isFlip);
    EXPECT_FALSE(s.isMirror);
    EXPECT_FALSE(s.isReverse);
    EXPECT_FALSE(s.lockedInEditor);
    EXPECT_FALSE(s.manualLocked);
    EXPECT_EQ(s.scaleMode, 1001);
    EXPECT_EQ(s.blendMode, BlendMode::Normal);
    EXPECT_EQ(s.representationType, 0);
    EXPECT_EQ(s.fillCropMode, 0);
    EXPECT_EQ(s.mZoomType, 1000);
    EXPECT_EQ(s.transitionSliceId, 0);
    EXPECT_EQ(s.borderWidth, 0);
    EXPECT_EQ(s.borderColor, 0xFFFFFFFFu);
    EXPECT_EQ(s.voiceEffect, 0);
    EXPECT_EQ(s.curveSpeedPresetType, 0);
    EXPECT_EQ(s.bgmVolume, 1.0);
    EXPECT_EQ(s.lockedRatio, 0.0);
    EXPECT_EQ(s.freezeTimeUs, 0);
    EXPECT_EQ(s.zoomIntensity, 1.0f);
    EXPECT_EQ(s.rotation, 0);
    EXPECT_FALSE(s.isVisibleComponent);
    EXPECT_FALSE(s.dontKeepRatio);
    EXPECT_FALSE(s.isAspectWithIdentityScaleMode);
    EXPECT_TRUE(s.speedPoints.empty());
    EXPECT_TRUE(s.fxParametersArray.empty());
    EXPECT_TRUE(s.svgColorMap.empty());
    EXPECT_TRUE(s.magnifierRaw.empty());
    // Optional members start absent.
    EXPECT_FALSE(s.filter);
    EXPECT_FALSE(s.aiEffectInfo);
    EXPECT_FALSE(s.animatorParameters);
    EXPECT_FALSE(s.chroma);
    EXPECT_FALSE(s.videoCutoutInfo);
    EXPECT_FALSE(s.stroke);
    EXPECT_FALSE(s.photoCutout);
    EXPECT_FALSE(s.photoCutoutStroke);
    EXPECT_FALSE(s.voiceChangeParams);
    // Run-time members.
    EXPECT_EQ(s.pinStartSec, 2147483647);
    EXPECT_EQ(s.pinEndSec, 2147483647);
    EXPECT_FALSE(sectionPinOf(s).isStartPinned());
    EXPECT_FALSE(s.filterPreviewDisabled);
    EXPECT_TRUE(s.mockupOverlayPath.empty());
}

TEST(RecordDefaults, VideoSliceNestedRecords)
{
    const VideoSlice s;
    EXPECT_EQ(s.mediaInfo.type, 1002);
    EXPECT_EQ(s.mediaInfo.imagePath, "");
    EXPECT_EQ(s.mediaInfo.imagePreviewFrameCount, 1);
    EXPECT_FALSE(s.reverseInfo.isValid());
    EXPECT_EQ(s.transition, TransitionModel {});

    EXPECT_EQ(s.backgroundModel.type, 0);
    EXPECT_EQ(static_cast<std::uint32_t>(s.backgroundModel.color), 0xFF000000u);
    EXPECT_EQ(s.backgroundModel.blurRadius, 30);

    EXPECT_EQ(s.canvasModel.scale, 1.0);
    EXPECT_EQ(s.canvasModel.identityScaleMode, 1001);
    EXPECT_EQ(s.canvasModel.offsetX, 0.0);

    const SliceTransform& t = s.transform;
    EXPECT_EQ(t.posXNorm, 0.5);
    EXPECT_EQ(t.posYNorm, 0.5);
    EXPECT_EQ(t.scale, 1.0);
    EXPECT_EQ(t.scaleX, 1.0);
    EXPECT_EQ(t.scaleY, 1.0);
    EXPECT_EQ(t.rotationDeg, 0.0);
    EXPECT_EQ(t.anchorPointX01, 0.5);
    EXPECT_EQ(t.anchorPointY01, 0.5);
    EXPECT_EQ(t.offsetXBase375, 0.0);
    EXPECT_EQ(t.offsetYBase375, 0.0);
    EXPECT_EQ(t.gridPosition, -1);
    EXPECT_EQ(t.panningScaleCommitted, 1.0);
    EXPECT_EQ(t.pipBaseRectVersion, 1);

    EXPECT_EQ(s.blurModel.type, 0);
    EXPECT_EQ(s.blurModel.radius, 30.0);
    EXPECT_EQ(s.blurModel.centerX, 0.5);
    EXPECT_EQ(s.blurModel.centerY, 0.5);

    EXPECT_EQ(s.mCropRectF, (CropRectF { 0, 0, 1, 1, 0 }));

    EXPECT_EQ(s.mosaic.type, 1);
    EXPECT_EQ(s.mosaic.size, 20.0);
    EXPECT_TRUE(s.mosaic.uuid.empty());
    EXPECT_TRUE(s.mosaic.svgContent().empty());
    EXPECT_EQ(s.mosaic.width, 0);

    EXPECT_EQ(s.magnifier.zoomScale, 2.0);
    ASSERT_TRUE(s.magnifier.border.has_value());
    EXPECT_EQ(s.magnifier.border->hexColor, "FFFFFFFF");
    EXPECT_EQ(s.magnifier.border->width, 40.0);
    EXPECT_EQ(s.magnifier.border->drawType, 1);

    EXPECT_FALSE(s.frameSVGInfo.isValid());
    EXPECT_EQ(s.frameSVGInfo.resourceLibraryType, 3001);
    EXPECT_EQ(s.frameSVGInfo.createTimeMs, 0);
}

TEST(RecordDefaults, SliceSideRecords)
{
    const ChromaState c;
    EXPECT_EQ(c.positionX, 0.5);
    EXPECT_EQ(c.positionY, 0.5);
    EXPECT_EQ(c.intColor, 0);
    EXPECT_EQ(c.intensity, 0.0);
    EXPECT_EQ(c.spill, 0.0);

    const CutoutState cut;
    EXPECT_TRUE(cut.masksDirectory.empty());
    EXPECT_EQ(cut.feather, 0.0);
    EXPECT_EQ(cut.expand, 0.0);

    const CutoutStrokeState st;
    EXPECT_EQ(st.type, 0);
    EXPECT_EQ(st.size, 0.0);
    EXPECT_EQ(st.distance, 0.0);
    EXPECT_EQ(st.hexColor, "FFFFFFFF");

    EXPECT_FALSE(PhotoCutoutState {}.aiApplied);

    const ReverseInfo r;
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.startUs, 0);
    EXPECT_EQ(r.durationUs, 0);
    EXPECT_EQ(r.mediaInfo.type, 1002);

    const SliceFlatSpeedState flat;
    EXPECT_EQ(flat.mSpeed, 1.0);
    EXPECT_EQ(flat.volume, 1.0);
    EXPECT_FALSE(flat.reverseInfo.isValid());

    const BorderModel plain;
    EXPECT_EQ(plain.hexColor, "FFFFFFFF");
    EXPECT_EQ(plain.width, 0.0);

    const SpeedPoint sp;
    EXPECT_EQ(sp.x, 0.0);
    EXPECT_EQ(sp.y, 0.0);

    const CoverModel cover;
    EXPECT_EQ(cover.type, CoverType::Normal);
    EXPECT_EQ(cover.timestampUs, 0);
    EXPECT_TRUE(cover.typeFilenameMap.empty());
}

TEST(RecordDefaults, MaskRecords)
{
    const MaskModel m;
    EXPECT_EQ(m.type, 0);
    EXPECT_EQ(m.centerX, 0.5);
    EXPECT_EQ(m.centerY, 0.5);
    EXPECT_EQ(m.radius, 0.4);
    EXPECT_EQ(m.cornerRadius, 0.0);
    EXPECT_EQ(m.areaWidth, 0.5);
    EXPECT_EQ(m.areaHeight, 0.5);
    EXPECT_EQ(m.areaHight(), 0.5);
    EXPECT_EQ(m.rotation, 0.0);
    EXPECT_EQ(m.spread, 0.0);
    EXPECT_EQ(m.scaleX, 1.0);
    EXPECT_EQ(m.scaleY, 1.0);
    EXPECT_FALSE(m.isForward);
    EXPECT_TRUE(m.customSVGContent.empty());
    EXPECT_FALSE(m.flipHorizontal);
    EXPECT_FALSE(m.flipVertical);
    EXPECT_FALSE(m.maskPath);
    EXPECT_FALSE(m.ignoreLayerRotation);

    EXPECT_TRUE(MaskSubpath {}.closed);
    const MaskPathPoint pt;
    EXPECT_EQ(pt.x, 0.0);
    EXPECT_EQ(pt.y, 0.0);
    EXPECT_FALSE(pt.inHandleX);
    EXPECT_FALSE(pt.outHandleY);
    EXPECT_TRUE(pt.corner);
}

TEST(RecordDefaults, FilterAndEffectRecords)
{
    const FilterState f;
    EXPECT_EQ(f.type, 0);
    EXPECT_EQ(f.filterId, 0);
    EXPECT_EQ(f.intensity, 1.0);
    EXPECT_TRUE(f.name.empty());
    EXPECT_TRUE(f.path.empty());
    EXPECT_TRUE(f.extraAdjustArray.empty());
    EXPECT_TRUE(f.adjustArray.empty());
    EXPECT_EQ(f.hslVersion, 1);
    for (double v : f.hsl) {
        EXPECT_EQ(v, 0.0);
    }

    const FilterAdjustments a;
    EXPECT_EQ(a.values.size(), 36u);
    EXPECT_TRUE(a.isNeutral());

    const FxParameters fx;
    EXPECT_TRUE(fx.uniqueKey.empty());
    EXPECT_EQ(fx.localStart, 0.0);
    EXPECT_EQ(fx.length, 0.0);
    EXPECT_EQ(fx.loopLength, 0.0);
    EXPECT_TRUE(fx.params.empty());

    const AnimatorParameters anim;
    EXPECT_EQ(anim.inItem.type, 0);
    EXPECT_EQ(anim.outItem.interval, 0.0);
    EXPECT_EQ(anim.overallItem.type, 0);
    EXPECT_TRUE(anim.rawJson.empty());

    const AiEffectInfo ai;
    EXPECT_TRUE(ai.effectID.empty());
    EXPECT_EQ(ai.localStart, 0.0);
    EXPECT_EQ(ai.length, 0.0);
    EXPECT_TRUE(ai.extra.empty());
}

TEST(RecordDefaults, Keyframe)
{
    const Keyframe k;
    EXPECT_EQ(k.type, 0);
    EXPECT_EQ(k.positionX, 0.5);
    EXPECT_EQ(k.positionY, 0.5);
    EXPECT_EQ(k.scale, 1.0);
    EXPECT_EQ(k.radians, 0.0);
    EXPECT_EQ(k.alpha, 1.0);
    EXPECT_EQ(k.offsetX, 0.0);
    EXPECT_EQ(k.offsetY, 0.0);
    EXPECT_EQ(k.centerX, 0.5);
    EXPECT_EQ(k.centerY, 0.5);
    EXPECT_EQ(k.anchorPointX, 0.5);
    EXPECT_EQ(k.anchorPointY, 0.5);
    EXPECT_EQ(k.interpolation, 0);
    EXPECT_EQ(k.interpolateType, 0);
    EXPECT_EQ(k.timeOffsetUs, 0);
    EXPECT_EQ(k.borderModel.hexColor, "FFFFFFFF");
    EXPECT_EQ(k.borderModel.width, 0.0);
    EXPECT_EQ(k.mask, MaskModel {});
    EXPECT_EQ(k.scaleX, 1.0f);
    EXPECT_EQ(k.scaleY, 1.0f);
    EXPECT_EQ(k.panningScale, 1.0);
    EXPECT_EQ(k.volume, 1.0f);
    EXPECT_EQ(k.frameMaskScaleX, 1.0);
    EXPECT_EQ(k.frameMaskScaleY, 1.0);
    EXPECT_EQ(k.sizePercentX, 0.0);
    EXPECT_EQ(k.sizePercentY, 0.0);
    EXPECT_EQ(k.color, 0);
    EXPECT_EQ(k.strokeColor, 0);
    EXPECT_EQ(k.strokeWidth, 0.0);
    EXPECT_EQ(k.backgroundColor, 0);
    EXPECT_EQ(k.shadowColor, 0);
    EXPECT_EQ(k.fontPointSize, 0.0);
    for (std::int32_t sw : { k.textBold, k.textItalic, k.textUnderline, k.textAlignment, k.textListStyle, k.textCase,
             k.textAnchorBox, k.textWidthBehavior }) {
        EXPECT_EQ(sw, -1);
    }
    EXPECT_EQ(k.textWidthNorm, 0.0);
    EXPECT_EQ(k.blur, BlurState {});
    EXPECT_TRUE(k.curvePoints.empty());
    EXPECT_FALSE(k.filterAdjust);
    EXPECT_EQ(k.filterIntensity, 1.0);

    const KeyframeContext ctx;
    EXPECT_EQ(ctx.original, Keyframe {});
    EXPECT_TRUE(ctx.keyframeArray.empty());
    EXPECT_FALSE(ctx.windowsFilterGradeInNodes);
    EXPECT_TRUE(ctx.maskSVGInfo.empty());
}

TEST(RecordDefaults, MusicItem)
{
    const MusicItem m;
    EXPECT_EQ(m.uuid, "");
    EXPECT_EQ(m.mType, 0);
    EXPECT_EQ(m.audioType(), AudioType::Normal);
    EXPECT_EQ(m.startTimeUs, 0);
    EXPECT_EQ(m.beginUs, 0);
    EXPECT_EQ(m.sliceDurationUs, 0);
    EXPECT_EQ(m.durationUs, 0);
    EXPECT_EQ(m.laneIndex, 0);
    EXPECT_FALSE(m.lanePinned);
    EXPECT_EQ(m.volume, 1.0);
    EXPECT_EQ(m.speed, 1.0);
    EXPECT_FALSE(m.hasFadeIn);
    EXPECT_FALSE(m.hasFadeOut);
    EXPECT_EQ(m.fadeInDurationUs, 0);
    EXPECT_FALSE(m.denoiseEnabled);
    EXPECT_EQ(m.denoiseLevel, 1);
    EXPECT_EQ(m.mZOrder, 0);
    EXPECT_FALSE(m.locked);
    EXPECT_FALSE(m.isMuted);
    EXPECT_FALSE(m.isAutoBeatsEnabled);
    EXPECT_EQ(m.autoBeatsIntensity, 0);
    EXPECT_FALSE(m.voiceChangeParams);
    EXPECT_EQ(m.voiceEffect, 0);
    EXPECT_EQ(m.subtype, -1);
    EXPECT_TRUE(m.subArray.empty());
    EXPECT_EQ(m.pinStartSec, SectionPin::kNone);

    const VoiceChangeParams v;
    EXPECT_TRUE(v.voiceId.empty());
    EXPECT_EQ(v.originalRangeStartUs, 0);
    EXPECT_EQ(v.originalRangeDurationUs, 0);
}

TEST(RecordDefaults, SubtitleItem)
{
    const SubtitleItem s;
    EXPECT_EQ(s.startTimeUs, 0);
    EXPECT_EQ(s.endTimeUs, 0);
    EXPECT_EQ(s.fontPointSize, 36.0);
    EXPECT_EQ(s.opacity, 1.0);
    EXPECT_EQ(s.fillColor, 0xFFFFFFFFu); // a new text item is white
    EXPECT_EQ(s.strokeColor, 0xFF000000u);
    EXPECT_EQ(s.strokeWidth, 6.0);
    EXPECT_EQ(s.shadowColor, 0xFF000000u);
    EXPECT_EQ(s.shadowBlur, 50);
    EXPECT_EQ(s.shadowOffsetX, 0.0);
    EXPECT_EQ(s.shadowOffsetY, 1.2);
    EXPECT_EQ(s.backgroundColor, 0xFF000000u);
    EXPECT_EQ(s.backgroundRadius, 0);
    EXPECT_EQ(s.backgroundPaddingX, 0.6);
    EXPECT_EQ(s.backgroundPaddingY, 0.6);
    EXPECT_EQ(s.alignment, 1);
    EXPECT_EQ(s.listStyle, 0);
    EXPECT_EQ(s.textCase, 0);
    EXPECT_EQ(s.anchorBox, 1);
    EXPECT_EQ(s.widthBehavior, 0);
    EXPECT_EQ(s.letterSpacing, 0);
    EXPECT_EQ(s.lineHeight, 0);
    EXPECT_EQ(s.posXNorm, 0.5);
    EXPECT_EQ(s.posYNorm, 0.85);
    EXPECT_EQ(s.anchorPointX01, 0.5);
    EXPECT_EQ(s.anchorPointY01, 0.5);
    EXPECT_EQ(s.offsetXBase375, 0.0);
    EXPECT_FALSE(s.centerX01);
    EXPECT_FALSE(s.centerY01);
    EXPECT_EQ(s.gridPosition, -1);
    EXPECT_EQ(s.panningScaleCommitted, 1.0);
    EXPECT_EQ(s.zOrder, 0);
    EXPECT_EQ(s.titleType, 7);
    EXPECT_EQ(s.volume, 1.0);
    EXPECT_EQ(s.blendMode, 0);
    EXPECT_EQ(s.titleTemplatePrice, 0.0);
    EXPECT_EQ(s.fontPrice, 0.0);
    EXPECT_TRUE(s.fontFilePath.empty());
    EXPECT_TRUE(s.titleTemplatePath.empty());
    EXPECT_FALSE(s.bold || s.italic || s.underline || s.borderEnabled || s.shadowEnabled || s.backgroundEnabled
        || s.locked || s.manualLocked || s.autoCaptionGenerated || s.srtImported || s.fillerCleaned
        || s.translationStale || s.isTransition || s.lanePinned);
    EXPECT_FALSE(s.ttsInfo);
    EXPECT_FALSE(s.animatorParameters);
    EXPECT_EQ(s.subtitleAnimation, SubtitleAnimationModel {});
    EXPECT_TRUE(s.subtitleAnimation.activeHexTextColor.empty());
    EXPECT_TRUE(s.wordTimings.empty());
    EXPECT_EQ(s.transform, SliceTransform {});

    const TtsInfo tts;
    EXPECT_EQ(tts.start, 0.0);
    EXPECT_EQ(tts.length, 0.0);
    EXPECT_EQ(tts.speed, 1.0);
    EXPECT_TRUE(tts.resultInfo.empty());

    EXPECT_EQ(WordTiming {}.kind, 0);

    // The style part of a new item equals a new style record.
    EXPECT_EQ(SubtitleStyleData::fromItem(s), SubtitleStyleData {});
}

} // namespace
} // namespace kx
