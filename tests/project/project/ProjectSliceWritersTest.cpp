// The property writers of video slices (audio, look, effects, transitions, frames, filters,
// keyframes): each as one table row, run against a known slice, an unknown uuid and an empty one.
#include "ProjectFixture.h"

#include <functional>

namespace kx::test {
namespace {

struct WriterCase {
    const char* name;
    std::function<bool(Project&, const std::string&)> write;
    std::function<void(const VideoSlice&)> check;
    const char* notFound; // warning for an unknown uuid, "" when the writer stays silent
};

class SliceWriterTest : public ProjectEditTest, public ::testing::WithParamInterface<WriterCase> { };

PageState writerPage()
{
    PageState p = pageWithMain({ 2 * kSec, 2 * kSec });
    VideoSlice& m0 = p.videoTracks[0].items[0];
    m0.extractedAudioUuid = "extracted";
    m0.chroma = ChromaState {};
    m0.videoCutoutInfo = CutoutState {};
    m0.stroke = CutoutStrokeState {};
    m0.photoCutout = PhotoCutoutState { "/m.png", "/i.png", true };
    m0.photoCutoutStroke = CutoutStrokeState {};
    m0.fxParametersArray = { FxParameters { "old", 0, 1, 0, {} }, FxParameters { "older", 0, 1, 0, {} } };
    m0.transition.loopLength = 300000;
    m0.transition.intensity = 0.5f;
    m0.transition.scriptUUID = "script-before";
    return p;
}

TEST_P(SliceWriterTest, WritesOnceAndRefusesUnknownSlices)
{
    const WriterCase& c = GetParam();
    setPage(writerPage());
    const std::int64_t rev = project.revision();
    ASSERT_TRUE(c.write(project, "m0"));
    expectOneChange(rev);
    c.check(slice("m0"));
    EXPECT_EQ(project.findVideoSlice("m1")->displayDurationUs, 2 * kSec); // the neighbour is untouched

    const PageState after = page();
    const std::int64_t revAfter = project.revision();
    changes.clear();
    log.clear();
    EXPECT_FALSE(c.write(project, "nope"));
    if (*c.notFound != '\0') {
        EXPECT_TRUE(log.contains(c.notFound, spdlog::level::warn)) << log.dump();
    }
    EXPECT_FALSE(c.write(project, ""));
    EXPECT_FALSE(log.contains("[]")) << "an empty uuid is refused silently";
    expectNoChange(revAfter, after);
}

FrameSvgInfo frameInfo(int w, int h)
{
    FrameSvgInfo f;
    f.identifier = "frame-1";
    f.ratioWidth = w;
    f.ratioHeight = h;
    return f;
}

MaskModel circleMask()
{
    MaskModel m;
    m.type = 3;
    m.radius = 0.25;
    return m;
}

SliceTransform movedTransform()
{
    SliceTransform t;
    t.posXNorm = 0.2;
    t.pipBaseRectVersion = 2;
    return t;
}

KeyframeContext oneKeyframe()
{
    KeyframeContext c;
    c.keyframeArray.resize(1);
    c.keyframeArray[0].timeOffsetUs = 123;
    return c;
}

const WriterCase kWriters[] = {
    { "Audio", [](Project& p, const std::string& u) { return p.setSliceAudio(u, false, 0.4); },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.volume, 0.4);
            EXPECT_FALSE(s.audioMuted);
            EXPECT_TRUE(s.extractedAudioUuid.empty()); // the sound is back in the slice
        },
        "" },
    { "AudioMutedKeepsExtraction", [](Project& p, const std::string& u) { return p.setSliceAudio(u, true, 1.0); },
        [](const VideoSlice& s) {
            EXPECT_TRUE(s.audioMuted);
            EXPECT_EQ(s.extractedAudioUuid, "extracted");
        },
        "" },
    { "Denoise", [](Project& p, const std::string& u) { return p.setSliceDenoise(u, true, 3); },
        [](const VideoSlice& s) {
            EXPECT_TRUE(s.denoiseEnabled);
            EXPECT_EQ(s.denoiseLevel, 3);
        },
        "" },
    { "VoiceEffect", [](Project& p, const std::string& u) { return p.setSliceVoiceEffect(u, 12); },
        [](const VideoSlice& s) { EXPECT_EQ(s.voiceEffect, 12); }, "" },
    { "FadeNegativeIsZero", [](Project& p, const std::string& u) { return p.setSliceAudioFades(u, -5, 700000, true); },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.fadeInIntervalUs, 0);
            EXPECT_EQ(s.fadeOutIntervalUs, 700000);
        },
        "" },
    { "OpacityClamped", [](Project& p, const std::string& u) { return p.setSliceOpacity(u, 1.7); },
        [](const VideoSlice& s) { EXPECT_EQ(s.opacity, 1.0); }, "setSliceOpacity: uuid not found [nope]" },
    { "BlendModeUnchecked", [](Project& p, const std::string& u) { return p.setSliceBlendMode(u, BlendMode(42)); },
        [](const VideoSlice& s) { EXPECT_EQ(toInt(s.blendMode), 42); }, "setSliceBlendMode: uuid not found [nope]" },
    { "Border", [](Project& p, const std::string& u) { return p.setSliceBorder(u, 4, 0xFF112233u); },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.borderWidth, 4);
            EXPECT_EQ(s.borderColor, 0xFF112233u);
        },
        "" },
    { "Blur", [](Project& p, const std::string& u) { return p.setSliceBlur(u, 4, 12.0, 0.1, 0.9); },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.blurModel, (BlurState { 4, 12.0, 0.1, 0.9 }));
        },
        "" },
    { "Background",
        [](Project& p, const std::string& u) {
            return p.setSliceBackground(u, BackgroundSnapshot { 2, 0, 50, "", "g1" });
        },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.backgroundModel, (BackgroundModel { 2, 0, 50, "", "g1" }));
        },
        "" },
    { "Chroma", [](Project& p, const std::string& u) { return p.setSliceChroma(u, 0.1, 0.2, 0x00FF00FF, 0.5, 0.3); },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.chroma, (ChromaState { 0.1, 0.2, 0x00FF00FF, 0.5, 0.3 }));
        },
        "setSliceChroma: uuid not found [nope]" },
    { "ClearChroma", [](Project& p, const std::string& u) { return p.clearSliceChroma(u); },
        [](const VideoSlice& s) { EXPECT_FALSE(s.chroma.has_value()); }, "clearSliceChroma: uuid not found [nope]" },
    { "Cutout", [](Project& p, const std::string& u) { return p.setSliceCutout(u, "/masks", "/fallback", 2, 3); },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.videoCutoutInfo, (CutoutState { "/masks", "/fallback", 2, 3 }));
        },
        "setSliceCutout: uuid not found [nope]" },
    { "ClearCutout", [](Project& p, const std::string& u) { return p.clearSliceCutout(u); },
        [](const VideoSlice& s) { EXPECT_FALSE(s.videoCutoutInfo.has_value()); },
        "clearSliceCutout: uuid not found [nope]" },
    { "CutoutStroke", [](Project& p, const std::string& u) { return p.setSliceCutoutStroke(u, 5, 1, 2, "FF0000FF"); },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.stroke, (CutoutStrokeState { 5, 1, 2, "FF0000FF" }));
        },
        "setSliceCutoutStroke: uuid not found [nope]" },
    { "ClearCutoutStroke", [](Project& p, const std::string& u) { return p.clearSliceCutoutStroke(u); },
        [](const VideoSlice& s) { EXPECT_FALSE(s.stroke.has_value()); },
        "clearSliceCutoutStroke: uuid not found [nope]" },
    { "PhotoCutout",
        [](Project& p, const std::string& u) {
            return p.setSlicePhotoCutout(u, PhotoCutoutState { "/mask2.png", "/img2.png", false });
        },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.photoCutout, (PhotoCutoutState { "/mask2.png", "/img2.png", false }));
        },
        "setSlicePhotoCutout: uuid not found [nope]" },
    { "ClearPhotoCutout", [](Project& p, const std::string& u) { return p.clearSlicePhotoCutout(u); },
        [](const VideoSlice& s) { EXPECT_FALSE(s.photoCutout.has_value()); },
        "clearSlicePhotoCutout: uuid not found [nope]" },
    { "PhotoCutoutStroke",
        [](Project& p, const std::string& u) {
            return p.setSlicePhotoCutoutStroke(u, CutoutStrokeState { 1, 3, 0, "00FF00FF" });
        },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.photoCutoutStroke, (CutoutStrokeState { 1, 3, 0, "00FF00FF" }));
        },
        "setSlicePhotoCutoutStroke: uuid not found [nope]" },
    { "ClearPhotoCutoutStroke", [](Project& p, const std::string& u) { return p.clearSlicePhotoCutoutStroke(u); },
        [](const VideoSlice& s) { EXPECT_FALSE(s.photoCutoutStroke.has_value()); },
        "clearSlicePhotoCutoutStroke: uuid not found [nope]" },
    { "Mask", [](Project& p, const std::string& u) { return p.setSliceMask(u, circleMask()); },
        [](const VideoSlice& s) { EXPECT_EQ(s.mask, circleMask()); }, "" },
    { "Magnifier",
        [](Project& p, const std::string& u) {
            MagnifierModel m;
            m.zoomScale = 3.0;
            m.border.reset();
            return p.setSliceMagnifier(u, m);
        },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.magnifier.zoomScale, 3.0);
            EXPECT_FALSE(s.magnifier.border.has_value());
        },
        "" },
    { "Zoom", [](Project& p, const std::string& u) { return p.setSliceZoom(u, ZoomType::TranslateToTop, 1.5f); },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.mZoomType, 1005);
            EXPECT_EQ(s.zoomIntensity, 1.5f);
        },
        "" },
    { "Flip", [](Project& p, const std::string& u) { return p.setSliceFlip(u, true); },
        [](const VideoSlice& s) { EXPECT_TRUE(s.isFlip); }, "" },
    { "Mirror", [](Project& p, const std::string& u) { return p.setSliceMirror(u, true); },
        [](const VideoSlice& s) { EXPECT_TRUE(s.isMirror); }, "" },
    { "ScaleModeUnchecked", [](Project& p, const std::string& u) { return p.setSliceScaleMode(u, 1002); },
        [](const VideoSlice& s) { EXPECT_EQ(s.scaleMode, 1002); }, "" },
    { "Transform", [](Project& p, const std::string& u) { return p.setSliceTransform(u, movedTransform()); },
        [](const VideoSlice& s) { EXPECT_EQ(s.transform, movedTransform()); }, "" },
    { "CropRect",
        [](Project& p, const std::string& u) {
            return p.setSliceCropRect(u, CropRectF { 0.1, 0.2, 0.8, 0.9, 5 });
        },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.mCropRectF, (CropRectF { 0.1, 0.2, 0.8, 0.9, 5 }));
        },
        "" },
    { "FxBecomesTheOnlyEffect",
        [](Project& p, const std::string& u) {
            return p.setSliceFx(u, FxParameters { "shake", 0, 2, 0, { { "a", 1 } } });
        },
        [](const VideoSlice& s) {
            ASSERT_EQ(s.fxParametersArray.size(), 1u);
            EXPECT_EQ(s.fxParametersArray[0].uniqueKey, "shake");
        },
        "" },
    { "FxEmptyKeyClears", [](Project& p, const std::string& u) { return p.setSliceFx(u, FxParameters {}); },
        [](const VideoSlice& s) { EXPECT_TRUE(s.fxParametersArray.empty()); }, "" },
    { "AiEffect",
        [](Project& p, const std::string& u) {
            AiEffectInfo e;
            e.effectID = "glow";
            return p.setSliceAiEffect(u, e);
        },
        [](const VideoSlice& s) { EXPECT_EQ(s.aiEffectInfo->effectID, "glow"); }, "" },
    { "Animation",
        [](Project& p, const std::string& u) {
            AnimatorParameters a;
            a.inItem = AnimatorItem { 7, 0.5 };
            return p.setSliceAnimation(u, a);
        },
        [](const VideoSlice& s) { EXPECT_EQ(s.animatorParameters->inItem.type, 7); }, "" },
    { "MatteTransitionKeepsScript",
        [](Project& p, const std::string& u) { return p.setSliceTransition(u, TransitionType::Matte, -4, "script"); },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.transition.type, TransitionType::Matte);
            EXPECT_EQ(s.transition.intervalUs, 0);
            EXPECT_EQ(s.transition.scriptUUID, "script");
            EXPECT_EQ(s.transition.startOffsetUs, 0);
            EXPECT_EQ(s.transition.loopLength, 300000); // kept
            EXPECT_EQ(s.transition.intensity, 0.5f);
        },
        "" },
    { "PlainTransitionDropsScript",
        [](Project& p, const std::string& u) { return p.setSliceTransition(u, TransitionType(3), 800000, "script"); },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.transition.intervalUs, 800000);
            EXPECT_TRUE(s.transition.scriptUUID.empty());
        },
        "" },
    { "TransitionParams",
        [](Project& p, const std::string& u) {
            return p.setSliceTransitionParams(u, TransitionType(5), 600000, 100, -2, 0.25f);
        },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.transition,
                (TransitionModel { TransitionType(5), 600000, "", 100, 0, 0.25f })); // script cleared, loop 0
        },
        "" },
    { "FrameLocksRatio", [](Project& p, const std::string& u) { return p.setSliceFrameSvgInfo(u, frameInfo(4, 5)); },
        [](const VideoSlice& s) {
            EXPECT_TRUE(s.frameSVGInfo.valid);
            EXPECT_DOUBLE_EQ(s.lockedRatio, 0.8);
            EXPECT_EQ(s.representationType, 1);
        },
        "" },
    { "FrameWithoutRatioUnlocks",
        [](Project& p, const std::string& u) { return p.setSliceFrameSvgInfo(u, frameInfo(4, 0)); },
        [](const VideoSlice& s) {
            EXPECT_FALSE(s.frameSVGInfo.valid);
            EXPECT_EQ(s.lockedRatio, 0.0);
            EXPECT_EQ(s.representationType, 0);
        },
        "" },
    { "SvgColorMap", [](Project& p, const std::string& u) { return p.setSliceSvgColorMap(u, R"({"#fff":"#000"})"); },
        [](const VideoSlice& s) { EXPECT_EQ(s.svgColorMap, R"({"#fff":"#000"})"); },
        "setSliceSvgColorMap: uuid not found [nope]" },
    { "MockupOverlay", [](Project& p, const std::string& u) { return p.setSliceMockupOverlay(u, "/over", "/under"); },
        [](const VideoSlice& s) {
            EXPECT_EQ(s.mockupOverlayPath, "/over");
            EXPECT_EQ(s.mockupUnderlayPath, "/under");
        },
        "" },
    { "Filter",
        [](Project& p, const std::string& u) {
            FilterState f;
            f.type = 3000;
            f.path = "/lut.cube";
            return p.setSliceFilter(u, f);
        },
        [](const VideoSlice& s) { EXPECT_EQ(s.filter->path, "/lut.cube"); }, "setSliceFilter: uuid not found [nope]" },
    { "KeyframeContext", [](Project& p, const std::string& u) { return p.setSliceKeyframeContext(u, oneKeyframe()); },
        [](const VideoSlice& s) { EXPECT_EQ(s.keyframeContext, oneKeyframe()); }, "" },
};

INSTANTIATE_TEST_SUITE_P(Writers, SliceWriterTest, ::testing::ValuesIn(kWriters),
    [](const auto& info) { return std::string(info.param.name); });

using SliceWriterExtrasTest = ProjectEditTest;

TEST_F(SliceWriterExtrasTest, LiveFadeAndPreviewFlagAreNotChanges)
{
    setPage(writerPage());
    const std::int64_t rev = project.revision();
    EXPECT_TRUE(project.setSliceFade("m0", 100000, 200000, false));
    EXPECT_EQ(slice("m0").fadeInIntervalUs, 100000);
    EXPECT_TRUE(project.setSliceFilterPreviewDisabled("m0", true));
    EXPECT_TRUE(slice("m0").filterPreviewDisabled);
    EXPECT_FALSE(project.setSliceFilterPreviewDisabled("nope", true));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(project.revision(), rev);
    EXPECT_FALSE(project.isDirty());
    // The commit that follows a live edit writes the same values and is a change.
    EXPECT_TRUE(project.setSliceFade("m0", 100000, 200000, true));
    expectOneChange(rev);
}

TEST_F(SliceWriterExtrasTest, ColourMapMustBeAJsonObject)
{
    setPage(writerPage());
    const PageState before = page();
    const std::int64_t rev = project.revision();
    for (const char* text : { "not json", "[1, 2]", "{\"a\":" }) {
        EXPECT_FALSE(project.setSliceSvgColorMap("m0", text)) << text;
    }
    EXPECT_TRUE(log.contains("setSliceSvgColorMap: refusing colour map that is not a JSON object [m0]"));
    expectNoChange(rev, before);
    EXPECT_TRUE(project.setSliceSvgColorMap("m0", "")); // no map
}

TEST_F(SliceWriterExtrasTest, MosaicScalesFollowTheNewShape)
{
    PageState p = writerPage();
    VideoSlice mosaic = photoSlice("mo", 0, kSec);
    mosaic.mediaInfo.type = media_type::Mosaic;
    mosaic.mosaic.maskSvgContent = R"(<svg width="200" height="100"></svg>)";
    mosaic.transform.scaleX = 2.0;
    mosaic.transform.scaleY = 1.0;
    VideoSlice loose = mosaic;
    loose.uuid = "loose";
    loose.transform.scaleX = 1.5; // not in the old shape's proportion
    p.videoTracks[1].items = { mosaic, loose };
    setPage(p);

    MosaicModel wide;
    wide.maskSvgContent = R"(<svg width="300" height="100"></svg>)";
    ASSERT_TRUE(project.setSliceMosaic("mo", wide));
    EXPECT_DOUBLE_EQ(slice("mo").transform.scaleX, 3.0);
    EXPECT_DOUBLE_EQ(slice("mo").transform.scaleY, 1.0);
    ASSERT_TRUE(project.setSliceMosaic("loose", wide));
    EXPECT_DOUBLE_EQ(slice("loose").transform.scaleX, 1.5);

    MosaicModel tall;
    tall.maskSvgContent = R"(<svg width="100" height="400"></svg>)";
    ASSERT_TRUE(project.setSliceMosaic("mo", tall));
    EXPECT_DOUBLE_EQ(slice("mo").transform.scaleX, 1.0);
    EXPECT_DOUBLE_EQ(slice("mo").transform.scaleY, 4.0);
    ASSERT_TRUE(project.setSliceMosaic("m0", tall)); // not a mosaic slice: the scales stay
    EXPECT_EQ(slice("m0").transform.scaleX, 1.0);
    EXPECT_EQ(slice("m0").mosaic, tall);
}

TEST_F(SliceWriterExtrasTest, MaskTransformAndKeyframesReachOtherItems)
{
    PageState p = writerPage();
    p.audioTracks[0].items = { musicItem("mu", 0, kSec) };
    p.subtitleTracks[0].items = { textItem("t", 0, kSec) };
    setPage(p);
    EXPECT_TRUE(project.setSliceMask("t", circleMask()));
    EXPECT_EQ(project.findSubtitleItem("t")->mask, circleMask());
    EXPECT_TRUE(project.setSliceTransform("t", movedTransform()));
    EXPECT_EQ(project.findSubtitleItem("t")->transform, movedTransform());
    EXPECT_TRUE(project.setSliceKeyframeContext("mu", oneKeyframe()));
    EXPECT_EQ(project.findMusicItem("mu")->keyframeContext, oneKeyframe());
    EXPECT_TRUE(project.setSliceKeyframeContext("t", oneKeyframe()));
    EXPECT_EQ(changes.count(), 4);

    EXPECT_EQ(project.keyframeContextFor("mu"), &project.findMusicItem("mu")->keyframeContext);
    EXPECT_EQ(project.keyframeContextOf("m0"), &slice("m0").keyframeContext);
    EXPECT_EQ(project.keyframeContextFor("nope"), nullptr);
    EXPECT_EQ(project.keyframeContextFor(""), nullptr);
    EXPECT_FALSE(project.setSliceMask("nope", circleMask()));
    EXPECT_FALSE(project.setSliceTransform("nope", movedTransform()));
}

TEST_F(SliceWriterExtrasTest, Getters)
{
    setPage(writerPage());
    EXPECT_EQ(project.slicePhotoCutout("m0"), (PhotoCutoutState { "/m.png", "/i.png", true }));
    EXPECT_FALSE(project.slicePhotoCutout("m1").has_value());
    EXPECT_FALSE(project.slicePhotoCutout("nope").has_value());
    EXPECT_TRUE(project.slicePhotoCutoutStroke("m0").has_value());
    EXPECT_FALSE(project.sliceFilterRecord("m0").has_value());
    FilterState f;
    f.intensity = 0.5;
    ASSERT_TRUE(project.setSliceFilter("m0", f));
    EXPECT_EQ(project.sliceFilterRecord("m0"), f);
    EXPECT_FALSE(log.contains("not found"));
}

} // namespace
} // namespace kx::test
