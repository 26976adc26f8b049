#include "PageFixtures.h"

#include "project/composition/LayerBuilder.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::photoSlice;
using test::samplePage;
using test::videoSlice;

const CompositionLayer* find(const std::vector<CompositionLayer>& layers, const std::string& uuid, std::int32_t kind)
{
    for (const CompositionLayer& l : layers) {
        if (l.uuid == uuid && l.kind == kind)
            return &l;
    }
    return nullptr;
}

TEST(BuildAllLayers, SamplePageAsATable)
{
    const auto layers = buildAllLayers(samplePage(), {});
    struct Row {
        const char* uuid;
        std::int32_t kind;
        std::int64_t start, end, in, out;
        std::int32_t zOrder;
        bool mainTrack, muted, clear, reversed;
    };
    // Sorted by timeline start; ties keep the builder's order (video tracks, texts, audio).
    const Row expected[] = {
        { "A", 0, 0, 2000000, 500000, 2500000, 0, true, false, false, false },
        { "M", 2, 0, 6000000, 250000, 6250000, 0, false, false, false, false },
        { "T", 3, 500000, 2500000, 0, 0, 1001, false, false, false, false },
        { "D", 0, 1000000, 3000000, 0, 2000000, 2, false, true, false, false },
        { "B", 1, 2000000, 4000000, 0, 0, 0, true, false, false, false },
        { "C", 0, 4000000, 6000000, 1000000, 3000000, 0, true, false, false, true },
    };
    ASSERT_EQ(layers.size(), std::size(expected));
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const CompositionLayer& l = layers[i];
        const Row& r = expected[i];
        SCOPED_TRACE(r.uuid);
        EXPECT_EQ(l.uuid, r.uuid);
        EXPECT_EQ(l.kind, r.kind);
        EXPECT_EQ(l.startUs, r.start);
        EXPECT_EQ(l.endUs, r.end);
        EXPECT_EQ(l.sourceInUs, r.in);
        EXPECT_EQ(l.sourceOutUs, r.out);
        EXPECT_EQ(l.zOrder, r.zOrder);
        EXPECT_EQ(l.isMainTrack, r.mainTrack);
        EXPECT_EQ(l.muted, r.muted);
        EXPECT_EQ(l.isClear, r.clear);
        EXPECT_EQ(l.isReverse, r.reversed);
    }
    const CompositionLayer* b = find(layers, "B", layer_kind::Photo);
    EXPECT_TRUE(b->isMainTrackPhoto);
    EXPECT_EQ(b->transition.intervalUs, 600000);
    const CompositionLayer* a = find(layers, "A", layer_kind::Video);
    EXPECT_EQ(a->sourcePath, "/media/A.mp4");
    EXPECT_EQ(a->sourceWidth, 1920);
    EXPECT_EQ(a->gopUs, 2000000);
    EXPECT_EQ(a->sourceFps, 30.0);
    const CompositionLayer* m = find(layers, "M", layer_kind::Audio);
    EXPECT_EQ(m->fadeInUs, 1000000);
    EXPECT_EQ(m->fadeOutUs, 0);
    const CompositionLayer* t = find(layers, "T", layer_kind::Text);
    EXPECT_EQ(t->content, "text T");
    EXPECT_EQ(t->textStyle.posYNorm, 0.85);
}

TEST(BuildAllLayers, SkipsEmptyItemsAndMutedTracks)
{
    PageState page = samplePage();
    page.videoTracks[0].items.push_back(videoSlice("zero", 6000000, 0));
    VideoSlice noPath = videoSlice("nopath", 6000000, 1000000);
    noPath.mediaInfo.imagePath.clear();
    page.videoTracks[0].items.push_back(noPath);
    VideoSlice mosaic = photoSlice("mosaic", 0, 1000000);
    mosaic.mediaInfo.type = media_type::Mosaic;
    mosaic.mediaInfo.imagePath.clear();
    page.videoTracks[1].items.push_back(mosaic);
    page.subtitleTracks[0].items.push_back(test::textItem("empty", 3000000, 3000000));
    page.audioTracks[0].items.push_back(test::musicItem("silent", 0, 0));
    MusicItem unnamed = test::musicItem("unnamed", 0, 1000);
    unnamed.path.clear();
    page.audioTracks[0].items.push_back(unnamed);
    AudioTrack mutedTrack;
    mutedTrack.muted = true;
    mutedTrack.items.push_back(test::musicItem("hidden", 0, 1000000));
    page.audioTracks.push_back(mutedTrack);

    const auto layers = buildAllLayers(page, {});
    for (const char* skipped : { "zero", "nopath", "empty", "silent", "unnamed", "hidden" }) {
        for (const CompositionLayer& l : layers)
            EXPECT_NE(l.uuid, skipped);
    }
    // A mosaic window has no source of its own but is still a layer.
    const CompositionLayer* m = find(layers, "mosaic", layer_kind::Photo);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->mosaicEnabled);
    EXPECT_FALSE(m->isClear);

    page.videoTracks[1].muted = true;
    EXPECT_EQ(find(buildAllLayers(page, {}), "D", layer_kind::Video), nullptr);
}

TEST(BuildAllLayers, MainTrackMuteAndPlaceholders)
{
    PageState page = samplePage();
    page.mainVideoEmbeddedAudioMuted = true;
    page.videoTracks[0].items.push_back(photoSlice("spacer", 6000000, 1000000, "clear.png"));
    VideoSlice gap = photoSlice("gap", 7000000, 500000, "blank.png");
    gap.mediaInfo.type = media_type::Blank;
    gap.isGap = true;
    page.videoTracks[0].items.push_back(gap);
    page.videoTracks[1].items[0].audioMuted = false;
    const auto layers = buildAllLayers(page, {});
    EXPECT_TRUE(find(layers, "A", layer_kind::Video)->muted);
    EXPECT_TRUE(find(layers, "C", layer_kind::Video)->muted);
    EXPECT_FALSE(find(layers, "D", layer_kind::Video)->muted); // overlays follow their own flag
    EXPECT_TRUE(find(layers, "spacer", layer_kind::Photo)->isClear);
    EXPECT_TRUE(find(layers, "gap", layer_kind::Photo)->isClear);
    EXPECT_FALSE(find(layers, "B", layer_kind::Photo)->isClear);

    const auto visual = CompositionLayer::collectVisualLayers(layers);
    for (const CompositionLayer* l : visual) {
        EXPECT_NE(l->kind, layer_kind::Audio);
        EXPECT_NE(l->uuid, "spacer");
        EXPECT_NE(l->uuid, "gap");
    }
    EXPECT_EQ(visual.size(), 5u); // A, T, D, B, C
}

TEST(BuildAllLayers, SourceWindowPastTheMediaEndIsClamped)
{
    PageState page;
    page.ensureDefaultTracks();
    page.videoTracks[0].items.push_back(videoSlice("long", 0, 5000000, 2000000, 4000000));
    VideoSlice openEnd = videoSlice("open", 5000000, 1000000, 3000000, 4500000);
    openEnd.endUs = 0; // not after beginUs: runs to the media end
    page.videoTracks[0].items.push_back(openEnd);
    const auto layers = buildAllLayers(page, {});
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].sourceInUs, 2000000);
    EXPECT_EQ(layers[0].sourceOutUs, 4000000);
    EXPECT_EQ(layers[1].sourceInUs, 3000000);
    EXPECT_EQ(layers[1].sourceOutUs, 4500000);
}

TEST(BuildAllLayers, SliceLookAndPlacement)
{
    PageState page = samplePage();
    VideoSlice& d = page.videoTracks[1].items[0];
    d.laneIndex = 2000;
    d.isMirror = true;
    d.rotation = 3;
    d.opacity = 0.25;
    d.animatorParameters = AnimatorParameters {};
    d.animatorParameters->inItem = { 7, 0.5 };
    d.mZoomType = 1002; // ignored on overlays
    d.chroma = ChromaState { 0.5, 0.5, static_cast<std::int32_t>(0xFF8000FFu), 0.3, 0.1 };
    d.videoCutoutInfo = CutoutState { "masks", "", 10.0, 2.0 };
    d.stroke = CutoutStrokeState { 3, 0.2, 0.1, "00FF0080" };
    d.filter = FilterState {};
    d.filter->type = 2000;
    d.filter->filterId = 42;
    d.filter->adjustArray = { { "Contrast", 0.3 } };
    VideoSlice& a = page.videoTracks[0].items[0];
    a.mZoomType = 1002;
    a.zoomIntensity = 2.0f;
    a.animatorParameters = AnimatorParameters {};
    a.animatorParameters->inItem = { 7, 0.5 }; // main track: not carried
    VideoSlice& b = page.videoTracks[0].items[1];
    b.photoCutout = PhotoCutoutState { "mask.png", "/cut/B.png", true };
    b.svgColorMap = R"({"#ff0000": "00ff00"})";
    b.mediaInfo.isGif = true;
    b.mediaInfo.durationUs = 1200000;

    const auto layers = buildAllLayers(page, {});
    const CompositionLayer* ld = find(layers, "D", layer_kind::Video);
    EXPECT_EQ(ld->zOrder, 1000);
    EXPECT_TRUE(ld->isMirror);
    EXPECT_EQ(ld->rotation, 3);
    EXPECT_EQ(ld->opacity, 0.25f);
    EXPECT_EQ(ld->animatorParameters.inItem.type, 7);
    EXPECT_EQ(ld->mZoomType, 1000);
    EXPECT_TRUE(ld->chromaEnabled);
    EXPECT_FLOAT_EQ(ld->chroma[0], 1.0f);
    EXPECT_FLOAT_EQ(ld->chroma[1], 128 / 255.0f);
    EXPECT_FLOAT_EQ(ld->chroma[2], 0.0f);
    EXPECT_FLOAT_EQ(ld->chroma[3], 0.3f);
    EXPECT_TRUE(ld->cutoutEnabled);
    EXPECT_EQ(ld->cutout[0], 10.0f);
    EXPECT_EQ(ld->cutout[2], 3.0f);
    EXPECT_FLOAT_EQ(ld->cutout[6], 1.0f); // green
    EXPECT_FLOAT_EQ(ld->cutout[8], 128 / 255.0f); // alpha
    EXPECT_TRUE(ld->filterEnabled);
    EXPECT_EQ(ld->filterId, 42);
    EXPECT_FLOAT_EQ(ld->filterAdjust[FilterAdjustments::Contrast], 0.3f);
    EXPECT_TRUE(ld->filterAdjustActive);

    const CompositionLayer* la = find(layers, "A", layer_kind::Video);
    EXPECT_EQ(la->mZoomType, 1002);
    EXPECT_EQ(la->zoomIntensity, 2.0f);
    EXPECT_EQ(la->animatorParameters.inItem.type, 0);

    const CompositionLayer* lb = find(layers, "B", layer_kind::Photo);
    EXPECT_EQ(lb->sourcePath, "/cut/B.png");
    EXPECT_EQ(lb->svgColorMap, (std::map<std::string, std::string> { { "FF0000", "00FF00" } }));
    EXPECT_EQ(lb->loopLengthUs, 1200000);
    EXPECT_EQ(lb->sourceInUs, 0);
    EXPECT_EQ(lb->sourceOutUs, 0);
}

TEST(BuildAllLayers, SeamlessContinuationKeepsDeclickAndVoiceEffect)
{
    PageState page;
    page.ensureDefaultTracks();
    VideoSlice left = videoSlice("L", 0, 1000000, 0);
    VideoSlice right = videoSlice("R", 1000000, 1000000, 1000000);
    right.mediaInfo.imagePath = left.mediaInfo.imagePath;
    left.voiceEffect = right.voiceEffect = 5;
    VideoSlice jump = videoSlice("J", 2000000, 1000000, 5000000);
    jump.mediaInfo.imagePath = left.mediaInfo.imagePath;
    page.videoTracks[0].items = { left, right, jump };
    const auto layers = buildAllLayers(page, {});
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_TRUE(layers[0].declickIn);
    EXPECT_FALSE(layers[0].declickOut);
    EXPECT_FALSE(layers[1].declickIn);
    EXPECT_TRUE(layers[1].declickOut); // the next one does not continue the source
    EXPECT_EQ(layers[1].voiceFxShareFromUuid, "L");
    EXPECT_TRUE(layers[2].declickIn);
    EXPECT_EQ(layers[2].voiceFxShareFromUuid, "");
}

TEST(BuildAllLayers, VoiceChangeAndSpeechNeedTheirFiles)
{
    test::TempDir dir("kx-compose");
    std::filesystem::create_directories(dir / "tts");
    test::writeFile(dir / "tts" / "speech.m4a", "audio");
    test::writeFile(dir / "voice.m4a", "audio");

    PageState page;
    page.ensureDefaultTracks();
    VideoSlice s = videoSlice("V", 0, 2000000, 1000000);
    s.mediaInfo.imagePath = "kxTargetDirectory:///media/V.mp4";
    s.voiceChangeParams = VoiceChangeParams { "voice", "kxTargetDirectory:///voice.m4a", 500000, 3000000, "Robot" };
    VideoSlice uncovered = videoSlice("U", 2000000, 2000000, 3000000);
    uncovered.voiceChangeParams = s.voiceChangeParams;
    page.videoTracks[0].items = { s, uncovered };
    SubtitleItem spoken = test::textItem("S", 0, 1500000);
    spoken.ttsInfo = TtsInfo {};
    spoken.ttsInfo->audioFilePath = "tts/speech.m4a";
    spoken.ttsInfo->start = 0.25;
    spoken.ttsInfo->length = 1.5;
    SubtitleItem escaping = test::textItem("E", 0, 1500000);
    escaping.ttsInfo = TtsInfo {};
    escaping.ttsInfo->audioFilePath = "../outside.m4a";
    page.subtitleTracks[0].items = { spoken, escaping };

    const auto layers = buildAllLayers(page, dir.path());
    const CompositionLayer* v = find(layers, "V", layer_kind::Video);
    const std::string folder = dir.path().string();
    EXPECT_EQ(v->sourcePath, folder + "/media/V.mp4");
    EXPECT_EQ(v->voiceChangeAudioPath, folder + "/voice.m4a");
    EXPECT_EQ(v->voiceChangeOriginUs, 500000);
    EXPECT_EQ(v->voiceChangeSourceStartUs, 1000000);
    EXPECT_EQ(v->voiceChangeSourceEndUs, 3000000);
    EXPECT_EQ(find(layers, "U", layer_kind::Video)->voiceChangeAudioPath, ""); // window not covered
    const CompositionLayer* speech = find(layers, "S", layer_kind::Audio);
    ASSERT_NE(speech, nullptr);
    EXPECT_EQ(speech->sourceInUs, 250000);
    EXPECT_EQ(speech->sourceOutUs, 1750000);
    EXPECT_EQ(speech->endUs, 1500000);
    EXPECT_EQ(find(layers, "E", layer_kind::Audio), nullptr);
    // Without a project folder there is no speech and prefixed paths stay as stored.
    const auto bare = buildAllLayers(page, {});
    EXPECT_EQ(find(bare, "S", layer_kind::Audio), nullptr);
    EXPECT_EQ(find(bare, "V", layer_kind::Video)->sourcePath, "kxTargetDirectory:///media/V.mp4");
}

TEST(BuildAllLayers, MusicSpeedSetsTheSourceWindow)
{
    PageState page;
    page.ensureDefaultTracks();
    MusicItem m = test::musicItem("fast", 1000000, 2000000, 400000);
    m.speed = 1.5;
    m.isMuted = true;
    m.voiceEffect = 3;
    m.mZOrder = 4;
    page.audioTracks[0].items.push_back(m);
    const auto layers = buildAllLayers(page, {});
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].sourceInUs, 400000);
    EXPECT_EQ(layers[0].sourceOutUs, 3400000);
    EXPECT_EQ(layers[0].mSpeed, 1.5);
    EXPECT_TRUE(layers[0].muted);
    EXPECT_EQ(layers[0].voiceEffect, 3);
    EXPECT_EQ(layers[0].zOrder, 4);
    EXPECT_TRUE(buildAllLayers(PageState {}, {}).empty());
}

} // namespace
} // namespace kx
