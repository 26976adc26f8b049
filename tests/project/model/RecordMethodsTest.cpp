#include "project/model/Model.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>

namespace kx {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FilterAdjustments, FromListTakesLastEntryAndHslBlock)
{
    FilterState f;
    f.adjustArray = { { "Contrast", 0.2 }, { "Contrast", 0.5 }, { "sharpness", 0.3 }, { "Sharpen", 0.9 },
        { "exposure", 0.7 }, { "NoiseReduction", -0.1 } };
    f.hsl[0] = 0.25; // red h
    f.hsl[23] = -0.5; // crimson l
    const FilterAdjustments a = FilterAdjustments::fromList(f);
    EXPECT_EQ(a[FilterAdjustments::Contrast], 0.5);
    EXPECT_EQ(a[FilterAdjustments::Sharpness], 0.3); // "Sharpen" is a file spelling, not a list name
    EXPECT_EQ(a[FilterAdjustments::Exposure], 0.0); // lower case is not a list name
    EXPECT_EQ(a[FilterAdjustments::NoiseReduction], -0.1);
    EXPECT_EQ(a[FilterAdjustments::HslBegin], 0.25);
    EXPECT_EQ(a[35], -0.5);
}

TEST(FilterAdjustments, NeutralOnlyWhenAllZero)
{
    struct Case {
        std::size_t index;
        double value;
        bool neutral;
    };
    for (const Case& c :
        { Case { 0, 0.0, true }, Case { 35, 0.01, false }, Case { 5, kNaN, false }, Case { 12, -0.0, true } }) {
        FilterAdjustments a;
        a[c.index] = c.value;
        EXPECT_EQ(a.isNeutral(), c.neutral) << "index " << c.index << " value " << c.value;
    }
}

TEST(FilterAdjustments, SlotForNameIsExact)
{
    FilterAdjustments a;
    ASSERT_NE(a.slotForName("Tempture"), nullptr);
    *a.slotForName("Tempture") = 0.4;
    EXPECT_EQ(a[FilterAdjustments::Tempture], 0.4);
    EXPECT_EQ(a.slotForName("sharpness"), &a.values[FilterAdjustments::Sharpness]);
    EXPECT_EQ(a.slotForName("Sharpen"), nullptr);
    EXPECT_EQ(a.slotForName("contrast"), nullptr);
    EXPECT_EQ(a.slotForName(""), nullptr);
    EXPECT_EQ(a.slotByName("Hue"), a.slotForName("Hue"));
}

TEST(FilterState, SetAdjustListWritesNonZeroScalarsAndWholeHslBlock)
{
    FilterState f;
    f.adjustArray = { { "Exposure", 1.0 } };
    f.hsl[3] = 9.0;
    FilterAdjustments a;
    a[FilterAdjustments::Contrast] = 0.3;
    a[FilterAdjustments::Sharpness] = kNaN; // not 0, so listed
    a[FilterAdjustments::HslBegin + 1] = 0.2;
    f.setAdjustList(a);
    ASSERT_EQ(f.adjustArray.size(), 2u);
    EXPECT_EQ(f.adjustArray[0].name, "Contrast");
    EXPECT_EQ(f.adjustArray[0].value, 0.3);
    EXPECT_EQ(f.adjustArray[1].name, "sharpness");
    EXPECT_TRUE(std::isnan(f.adjustArray[1].value));
    EXPECT_EQ(f.hsl[1], 0.2);
    EXPECT_EQ(f.hsl[3], 0.0); // the block is copied whole, zeros included
}

TEST(VoiceChangeParams, Covers)
{
    VoiceChangeParams v { "voice", "/a.wav", 1000, 5000, "" };
    struct Case {
        std::int64_t begin, length;
        bool covered;
    };
    for (const Case& c : { Case { 1000, 5000, true }, Case { 2000, 4000, true }, Case { 999, 10, false },
             Case { 5999, 1, true }, Case { 5999, 2, false }, Case { 2000, 0, false }, Case { 2000, -5, false } }) {
        EXPECT_EQ(v.covers(c.begin, c.length), c.covered) << c.begin << "+" << c.length;
    }
    VoiceChangeParams noVoice = v;
    noVoice.voiceId.clear();
    EXPECT_FALSE(noVoice.covers(1000, 100));
    VoiceChangeParams noPath = v;
    noPath.audioPath.clear();
    EXPECT_FALSE(noPath.covers(1000, 100));
    VoiceChangeParams negativeStart = v;
    negativeStart.originalRangeStartUs = -1;
    EXPECT_FALSE(negativeStart.covers(0, 100));
    VoiceChangeParams emptyRange = v;
    emptyRange.originalRangeDurationUs = 0;
    EXPECT_FALSE(emptyRange.covers(1000, 0));
}

TEST(VoiceChangeParams, HasUsableAudio)
{
    test::TempDir dir("kx-voicechange");
    const auto good = dir / "good.wav";
    const auto empty = dir / "empty.wav";
    const auto link = dir / "link.wav";
    test::writeFile(good, "RIFF....");
    test::writeFile(empty, "");
    std::filesystem::create_symlink(good, link);

    auto params = [](const std::filesystem::path& p, std::string voice = "v") {
        return VoiceChangeParams { std::move(voice), p.string(), 0, 1000, "" };
    };
    EXPECT_TRUE(params(good).hasUsableAudio());
    EXPECT_FALSE(params(good, "").hasUsableAudio());
    EXPECT_FALSE(params(empty).hasUsableAudio());
    EXPECT_FALSE(params(link).hasUsableAudio()); // links are not followed
    EXPECT_FALSE(params(dir.path()).hasUsableAudio());
    EXPECT_FALSE(params(dir / "missing.wav").hasUsableAudio());
    EXPECT_FALSE(VoiceChangeParams {}.hasUsableAudio());
}

TEST(SubtitleItem, SpeechOutOfSync)
{
    struct Case {
        const char* name;
        bool hasTts;
        std::string audio, sourceText, resultInfo, content;
        bool outOfSync;
    };
    const std::vector<Case> cases {
        { "no speech record", false, "", "", "", "hello", false },
        { "no audio", true, "", "old", "", "new", false },
        { "same text", true, "a.wav", "hello", "", "hello", false },
        { "same after trimming", true, "a.wav", "  hello\n", "", "hello ", false },
        { "edited text", true, "a.wav", "hello", "", "hello world", true },
        { "empty source", true, "a.wav", "   ", "", "anything", false },
        { "prompt stands in", true, "a.wav", "", R"({"params":{"prompt":"old words"}})", "new words", true },
        { "prompt matches", true, "a.wav", "", R"({"params":{"prompt":" same "}})", "same", false },
        { "no prompt", true, "a.wav", "", R"({"params":{"voice_id":"x"}})", "text", false },
        { "broken result info", true, "a.wav", "", "{not json", "text", false },
        { "prompt of wrong type", true, "a.wav", "", R"({"params":{"prompt":5}})", "text", false },
    };
    for (const Case& c : cases) {
        SubtitleItem item;
        item.content = c.content;
        if (c.hasTts) {
            TtsInfo tts;
            tts.audioFilePath = c.audio;
            tts.sourceText = c.sourceText;
            tts.resultInfo = c.resultInfo;
            item.ttsInfo = tts;
        }
        EXPECT_EQ(item.isSpeechOutOfSync(), c.outOfSync) << c.name;
    }
}

TEST(SubtitleStyleData, CopiesStyleFieldsOnly)
{
    SubtitleItem item;
    item.uuid = "keep";
    item.content = "keep";
    SubtitleStyleData style;
    style.fontFamily = "Sans";
    style.fillColor = 0xFF112233u;
    style.shadowBlur = 7;
    style.widthNorm = 0.4;
    style.lineHeight = 3;
    style.applyTo(item);
    EXPECT_EQ(item.uuid, "keep");
    EXPECT_EQ(item.content, "keep");
    EXPECT_EQ(SubtitleStyleData::fromItem(item), style);
}

TEST(RecordEquality, MagnifierTreatsNaNAsUnequalAndComparesBorder)
{
    MagnifierModel a;
    MagnifierModel b;
    EXPECT_EQ(a, b);
    b.border.reset();
    EXPECT_NE(a, b);
    a.border.reset();
    EXPECT_EQ(a, b);
    a.zoomScale = kNaN;
    b.zoomScale = kNaN;
    EXPECT_NE(a, b);
    MagnifierModel c;
    MagnifierModel d;
    d.border->drawType = 2;
    EXPECT_NE(c, d);
    d = c;
    d.coverSVGContent = "<svg/>";
    EXPECT_NE(c, d);
}

TEST(RecordEquality, AiEffectInfoAndVoiceChangeCompareEveryField)
{
    AiEffectInfo a;
    a.effectID = "fx";
    a.params["k"] = 1.0;
    AiEffectInfo b = a;
    EXPECT_EQ(a, b);
    b.extra = R"({"x":1})";
    EXPECT_NE(a, b);
    b = a;
    b.params["k"] = 2.0;
    EXPECT_NE(a, b);

    const VoiceChangeParams v { "id", "/p", 1, 2, "name" };
    VoiceChangeParams w = v;
    EXPECT_EQ(v, w);
    w.voiceName = "other";
    EXPECT_NE(v, w);
}

TEST(MaskModel, ActiveShapes)
{
    struct Case {
        std::int32_t type;
        bool active;
    };
    for (const Case& c : { Case { 0, false }, Case { 1, true }, Case { 24, true }, Case { 25, false },
             Case { 5001, true }, Case { 20001, true }, Case { 10001, false }, Case { -3, false } }) {
        EXPECT_EQ(isActiveMaskType(c.type), c.active) << c.type;
    }
}

TEST(MaskModel, MotionWipeMask)
{
    const MaskModel m = motionWipeMask(true, 0.25, 0.75, 90.0, 0.1, true);
    EXPECT_EQ(m.type, 1);
    EXPECT_EQ(m.centerX, 0.25);
    EXPECT_EQ(m.centerY, 0.75);
    EXPECT_NEAR(m.rotation, std::numbers::pi / 2, 1e-12);
    EXPECT_EQ(m.spread, 0.1);
    EXPECT_TRUE(m.isForward);
    EXPECT_TRUE(m.ignoreLayerRotation);
    MaskModel rest = m; // every other field stays at its default
    rest.type = 0;
    rest.centerX = rest.centerY = 0.5;
    rest.rotation = 0.0;
    rest.spread = 0.0;
    rest.isForward = false;
    rest.ignoreLayerRotation = false;
    EXPECT_EQ(rest, MaskModel {});
    EXPECT_EQ(motionWipeMask(false, 0.25, 0.75, 90.0, 0.1, true), MaskModel {});
}

TEST(FrameSvgInfo, ValidityNeedsIdentifierAndPositiveRatio)
{
    FrameSvgInfo f;
    f.identifier = "frame";
    f.ratioWidth = 4;
    f.ratioHeight = 0;
    f.updateValidity();
    EXPECT_FALSE(f.isValid());
    f.ratioHeight = 3;
    f.updateValidity();
    EXPECT_TRUE(f.isValid());
    f.identifier.clear();
    f.updateValidity();
    EXPECT_FALSE(f.isValid());
}

TEST(VideoSlice, SourceEndFallsBackToMediaDuration)
{
    VideoSlice s;
    s.mediaInfo.durationUs = 9000;
    s.beginUs = 1000;
    s.endUs = 4000;
    EXPECT_EQ(s.sourceEndUs(), 4000);
    s.endUs = 1000;
    EXPECT_EQ(s.sourceEndUs(), 9000);
    s.endUs = 0;
    EXPECT_EQ(s.sourceEndUs(), 9000);
    // A media duration that ends before the window starts gives an empty window, not a negative one.
    s.beginUs = 12000;
    EXPECT_EQ(s.sourceEndUs(), 12000);
    s.mediaInfo.durationUs = 0;
    EXPECT_EQ(s.sourceEndUs(), 12000);
    s.mSpeed = 0.0;
    EXPECT_EQ(s.effectiveSpeed(), 1.0);
    s.mSpeed = -2.0;
    EXPECT_EQ(s.effectiveSpeed(), 1.0);
}

TEST(SectionPin, MovesAsOneRecord)
{
    SubtitleItem item;
    EXPECT_FALSE(sectionPinOf(item).isStartPinned());
    setSectionPin(item, SectionPin { 2, 300, 3, 40 });
    EXPECT_EQ(item.pinStartSec, 2);
    EXPECT_EQ(item.pinEndFt, 40);
    EXPECT_TRUE(sectionPinOf(item).isEndPinned());
    clearSectionPin(item);
    EXPECT_EQ(sectionPinOf(item), SectionPin {});

    // The clipboard's names reach the same four values.
    SectionPin pin;
    pin.startSection() = 4;
    pin.startOffsetUs() = 500;
    pin.endSection() = 5;
    pin.endOffsetUs() = 60;
    EXPECT_EQ(pin, (SectionPin { 4, 500, 5, 60 }));
    EXPECT_EQ(SectionPin {}.startSection(), 2147483647);
    EXPECT_EQ(SectionPin {}.endSection(), 2147483647);
}

TEST(RecordForwards, OtherSpellingsReachTheStoredMembers)
{
    TransitionModel t;
    t.interval() = 700000;
    EXPECT_EQ(t.intervalUs, 700000);

    SliceTransform tr;
    tr.rotation() = 45.0;
    EXPECT_EQ(tr.rotationDeg, 45.0);

    VideoSlice s;
    s.rotation90Step() = 3;
    EXPECT_EQ(s.rotation, 3);
}

VideoSlice laneSlice(const char* uuid, std::int32_t lane, std::int64_t start, std::int64_t length)
{
    VideoSlice s;
    s.uuid = uuid;
    s.laneIndex = lane;
    s.startTimeUs = start;
    s.displayDurationUs = length;
    return s;
}

TEST(VideoTrack, FindFreeLane)
{
    VideoTrack track;
    track.items = { laneSlice("a", 0, 0, 100), laneSlice("b", 1, 50, 100), laneSlice("c", 0, 200, 100),
        laneSlice("z", 2, 0, 0) };
    struct Case {
        const char* name;
        std::int64_t start, end;
        const char* ignore;
        int lane;
    };
    const std::vector<Case> cases {
        { "empty window", 10, 10, "", 0 },
        { "inverted window", 50, 10, "", 0 },
        { "free on lane 0 between slices", 100, 200, "", 0 },
        { "lane 0 taken, lane 1 taken, lane 2 free", 60, 120, "", 2 },
        { "touching ends do not overlap", 150, 200, "", 0 },
        { "zero-length slice blocks nothing", 0, 10, "a", 0 },
        { "ignored slice frees its lane", 10, 40, "a", 0 },
        { "ignoring another slice changes nothing", 10, 60, "c", 2 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(track.findFreeLane(c.start, c.end, c.ignore), c.lane) << c.name;
    }
    EXPECT_EQ(VideoTrack {}.findFreeLane(0, 100), 0);
}

TEST(VideoTrack, FindFreeLaneIsCapped)
{
    VideoTrack track;
    for (int lane = 0; lane < 70; ++lane) {
        track.items.push_back(laneSlice("x", lane, 0, 100));
    }
    EXPECT_EQ(track.findFreeLane(0, 100), kMaxTrackLane);
}

TEST(TrackSnapshot, CopiesAndRestoresTheThreeLists)
{
    PageState page;
    page.ensureDefaultTracks();
    page.videoTracks[0].items.push_back(laneSlice("a", 0, 0, 10));
    page.renderRatioWidth = 640;
    const TrackSnapshot snap(page);
    page.videoTracks.clear();
    page.audioTracks.emplace_back();
    page.renderRatioWidth = 720;
    snap.applyTo(page);
    ASSERT_EQ(page.videoTracks.size(), 1u);
    EXPECT_EQ(page.videoTracks[0].items[0].uuid, "a");
    EXPECT_EQ(page.audioTracks.size(), 1u);
    EXPECT_EQ(page.renderRatioWidth, 720); // only the track lists travel
    EXPECT_EQ(TrackSnapshot::of(page), snap);
}

} // namespace
} // namespace kx
