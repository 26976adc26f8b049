// The export's shared helpers: labels, drawing order, audio inputs, time mapping, transition
// partners, result mapping, codec order, log text and switches, memory summary.

#include "export/ExportInternal.h"

#include <gtest/gtest.h>

#include <regex>

namespace kx {
namespace {

ExportSegment at(std::int64_t start, std::int64_t end, std::int32_t z = 0, bool fits = false)
{
    ExportSegment s;
    s.sourcePath = "/a.mp4";
    s.timelineStartUs = start;
    s.timelineEndUs = end;
    s.zOrder = z;
    s.fitsCanvas = fits;
    return s;
}

TEST(ExportHelpers, LabelsAndKindNames)
{
    ExportSegment s;
    EXPECT_EQ(detail::segmentLabel(s, 12), "segment#12");
    s.uuid = "clip-1";
    EXPECT_EQ(detail::segmentLabel(s, 12), "clip-1");
    const std::pair<int, const char*> kinds[]
        = { { 0, "Video" }, { 1, "Photo" }, { 2, "Audio" }, { 3, "Text" }, { 7, "?" }, { -1, "?" } };
    for (const auto& [kind, name] : kinds)
        EXPECT_STREQ(detail::segmentKindName(kind), name);
}

TEST(ExportHelpers, ActiveSegmentsInDrawingOrder)
{
    ExportConfig c;
    c.segments = { at(0, 100, 2), at(0, 100, 0), at(0, 100, 0, true), at(100, 200, 0) };
    EXPECT_EQ(detail::activeSegmentsAt(c, 0), (std::vector<int> { 2, 1, 0 }));
    EXPECT_EQ(detail::activeSegmentsAt(c, 99), (std::vector<int> { 2, 1, 0 }));
    EXPECT_EQ(detail::activeSegmentsAt(c, 100), (std::vector<int> { 3 })) << "end excluded, start included";
    EXPECT_TRUE(detail::activeSegmentsAt(c, 200).empty());
}

TEST(ExportHelpers, AudioInputsTakeSoundingThenAudioSegments)
{
    std::vector<ExportSegment> segs(4);
    segs[0].uuid = "v";
    segs[0].sourcePath = "/v.mp4";
    segs[1].audioEnabled = false;
    segs[1].sourcePath = "/mute.mp4";
    segs[2].kind = segment_kind::Audio;
    segs[2].sourcePath = "/m.mp3";
    segs[2].voiceChangeAudioPath = "/voice.wav";
    segs[3].kind = segment_kind::Photo;
    segs[3].sourcePath = "/p.png";
    const auto inputs = detail::activeAudioInputs(segs, { 0, 1 }, { 2, 3, 0 });
    const std::vector<std::pair<std::string, std::string>> expected { { "v", "/v.mp4" },
        { "segment#2", "/voice.wav" } };
    EXPECT_EQ(inputs, expected);
}

TEST(ExportHelpers, TimeMappingThroughTheLayerRules)
{
    ExportSegment s = at(1000000, 3000000);
    s.sourceStartUs = 10000000;
    s.sourceEndUs = 12000000;
    EXPECT_EQ(detail::sourceTimeAt(s, 1500000), 10500000);
    s.reversed = true;
    EXPECT_EQ(detail::sourceTimeAt(s, 1500000), 11500000);
    s.reversed = false;
    s.speed = 2.0;
    EXPECT_EQ(detail::sourceTimeAt(s, 1500000), 11000000);
    EXPECT_EQ(detail::sourceTimeAt(s, 2500000), 11000000) << "wraps within the source window";
    s.speed = 0.25;
    EXPECT_EQ(detail::sourceSampleCount(s, 1500000, 1), 1) << "never 0";
    EXPECT_EQ(detail::sourceSampleCount(s, 1500000, 1024), 256);
    s.speed = 0.0;
    EXPECT_EQ(detail::sourceSampleCount(s, 1500000, 1000), 1000) << "non-positive speed counts as 1";
}

TEST(ExportHelpers, DecodeTimeStaysInsideSegmentAndSource)
{
    ExportSegment s = at(1000000, 2000000);
    s.sourceStartUs = 5000000;
    s.sourceEndUs = 6000000;
    EXPECT_EQ(detail::decodeTimeAt(s, 1250000, -1), 5250000);
    EXPECT_EQ(detail::decodeTimeAt(s, 2000000, -1), 5999999) << "end - 1";
    EXPECT_EQ(detail::decodeTimeAt(s, 900000, -1), 4900000) << "forward without cutout: not raised";
    s.reversed = true;
    EXPECT_EQ(detail::decodeTimeAt(s, 900000, -1), 5999999) << "reversed: t raised to the segment start";
    EXPECT_EQ(detail::decodeTimeAt(s, 1999999, -1), 5000001);
}

TEST(ExportHelpers, TransitionPartnerAroundTheMidpoint)
{
    TransitionSpan span;
    span.placement = transition_placement::Between;
    span.startUs = 1000;
    span.endUs = 2001; // midpoint 1500
    span.outgoingUuid = "before";
    span.incomingUuid = "after";
    const auto early = detail::transitionPartnerAt(span, 1499);
    EXPECT_TRUE(early.active);
    EXPECT_FALSE(early.afterMidpoint);
    EXPECT_EQ(early.partnerId, "after");
    const auto late = detail::transitionPartnerAt(span, 1500);
    EXPECT_TRUE(late.active);
    EXPECT_TRUE(late.partnerIsOutgoing);
    EXPECT_EQ(late.partnerId, "before");
    EXPECT_FALSE(detail::transitionPartnerAt(span, 2001).active);
    span.incomingUuid.clear();
    EXPECT_FALSE(detail::transitionPartnerAt(span, 1000).active) << "no partner id";
    span.placement = transition_placement::Head;
    EXPECT_FALSE(detail::transitionPartnerAt(span, 1600).active);
}

TEST(ExportHelpers, ResultMappingAndCodecOrder)
{
    EXPECT_EQ(detail::encoderErrorToResult(-12), -123);
    EXPECT_EQ(detail::encoderErrorToResult(-22), -130);
    using L = std::vector<std::string>;
    EXPECT_EQ(detail::preferCodec({ "h264_amf", "h264_nvenc", "libopenh264" }, "h264_nvenc"),
        (L { "h264_nvenc", "h264_amf", "libopenh264" }));
    EXPECT_EQ(detail::preferCodec({ "a", "b" }, "h264_nvenc"), (L { "a", "b" }));
    EXPECT_EQ(detail::preferCodec({ "a", "x", "b", "x" }, "x"), (L { "x", "x", "a", "b" }));
}

TEST(ExportHelpers, PhaseTimeAndSwitches)
{
    EXPECT_EQ(detail::formatPhaseTime(0, 123456789), "n/a");
    EXPECT_EQ(detail::formatPhaseTime(4, 10000000), "10.0ms (2.50ms/frame)");
    for (const char* off : { "OFF", "No", "0", "FALSE", "false", "off" })
        EXPECT_TRUE(detail::envSwitchIsOff(off)) << off;
    for (const char* on : { "", "1", "disable", "yes", " off" })
        EXPECT_FALSE(detail::envSwitchIsOff(on)) << on;
    EXPECT_FALSE(detail::envSwitchIsOff(nullptr));
}

TEST(ExportHelpers, FilterAndChromaBlocksCopyTheSegment)
{
    ExportSegment s;
    s.filterEnabled = true;
    s.filterId = 77;
    s.filterIntensity = 0.5f;
    s.adjustments[0] = 1.0f;
    s.adjustments[11] = 2.0f;
    s.colourBands[0] = 3.0f;
    s.colourBands[23] = 4.0f;
    s.lutPath = "/luts/a.cube";
    s.chroma = { true, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f };
    const auto u = detail::filterUniformsOf(s);
    EXPECT_TRUE(u.enabled);
    EXPECT_EQ(u.filterId, 77);
    EXPECT_FLOAT_EQ(u.intensity, 0.5f);
    EXPECT_FLOAT_EQ(u.values[0], 1.0f);
    EXPECT_FLOAT_EQ(u.values[11], 2.0f);
    EXPECT_FLOAT_EQ(u.values[12], 3.0f);
    EXPECT_FLOAT_EQ(u.values[35], 4.0f);
    EXPECT_EQ(u.lutPath, "/luts/a.cube");
    EXPECT_EQ(u.lutPath.data(), s.lutPath.data()) << "a view into the segment";
    EXPECT_EQ(detail::chromaKeyOf(s), s.chroma);
    const auto defaults = detail::filterUniformsOf(ExportSegment {});
    EXPECT_FALSE(defaults.enabled);
    EXPECT_FLOAT_EQ(defaults.intensity, 1.0f);
    EXPECT_TRUE(defaults.lutPath.empty());
}

TEST(ExportHelpers, MemorySummaryFormat)
{
    const std::string text = detail::describeMemoryUsage();
    EXPECT_TRUE(std::regex_match(
        text, std::regex(R"(private=\d+MB workingSet=\d+MB sysAvailPhys=\d+/\d+MB sysAvailCommit=\d+MB)")))
        << text;
    EXPECT_EQ(text.find("workingSet=0MB"), std::string::npos) << "this process has a working set";
    EXPECT_GE(detail::availableCommitBytes(), 0);
}

} // namespace
} // namespace kx
