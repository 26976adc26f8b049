// Export segments built from real pages: fields, sound rule, placeholder drop, reversed-asset
// redirect, front trim and the main track's lead offset.

#include "export/ExportInternal.h"
#include "export/ExportSegmentBuilder.h"
#include "project/model/Model.h"
#include "project/project/Project.h"
#include "support/LogCapture.h"
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kx {
namespace {

using test::kSecond;

const ExportSegment* byUuid(const std::vector<ExportSegment>& segs, const std::string& uuid)
{
    for (const ExportSegment& s : segs)
        if (s.uuid == uuid)
            return &s;
    return nullptr;
}

// A page with the usual mix: an empty lead-in before the main track, two main clips (one muted,
// one fast), overlays on two lanes, a main-track photo, the transparent spacer, music and a text.
PageState mixedPage()
{
    Project project;
    test::ProjectBuilder b(project, 1);
    b.mainSlice(test::makeVideoSlice("m0", 400000, 2 * kSecond));
    b.mainSlice(test::makeVideoSlice("m1", 2400000, 3 * kSecond));
    VideoSlice photo = test::makePhotoSlice("p0", 5400000, kSecond);
    b.mainSlice(photo);
    VideoSlice spacer = test::makePhotoSlice("clear", 6400000, kSecond);
    spacer.mediaInfo.imagePath = "/media/clear.png";
    b.mainSlice(spacer);
    b.overlay("ov-a", 500000, kSecond);
    VideoSlice lane2 = test::makeVideoSlice("ov-b", 700000, kSecond);
    lane2.laneIndex = 2;
    b.page().videoTracks[1].items.push_back(lane2);
    b.music("mus", 0, 4 * kSecond);
    b.text("txt", kSecond, 2 * kSecond);
    PageState page = b.page();
    page.videoTracks[0].items[0].audioMuted = true; // m0
    page.videoTracks[0].items[1].mSpeed = 10.01; // m1: too fast to keep its sound
    page.videoTracks[0].items[1].endUs = 60 * kSecond;
    return page;
}

TEST(ExportSegments, PageBecomesOrderedSegmentsWithTheirFields)
{
    const PageState page = mixedPage();
    const std::vector<ExportSegment> segs = buildExportSegments(page, {});

    struct Row {
        const char* uuid;
        std::int32_t kind;
        std::int64_t start;
        std::int64_t end;
        bool audio;
        bool mainTrack;
    };
    const Row rows[] = {
        { "m0", segment_kind::Video, 400000, 2400000, false, true }, // muted
        { "m1", segment_kind::Video, 2400000, 5400000, false, true }, // 10.01x
        { "p0", segment_kind::Photo, 5400000, 6400000, false, true },
        { "ov-a", segment_kind::Video, 500000, 1500000, true, false },
        { "ov-b", segment_kind::Video, 700000, 1700000, true, false },
        { "mus", segment_kind::Audio, 0, 4 * kSecond, true, false },
        { "txt", segment_kind::Text, kSecond, 2 * kSecond, false, false },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.uuid);
        const ExportSegment* s = byUuid(segs, r.uuid);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kind, r.kind);
        EXPECT_EQ(s->timelineStartUs, r.start);
        EXPECT_EQ(s->timelineEndUs, r.end);
        EXPECT_EQ(s->audioEnabled, r.audio);
        EXPECT_EQ(s->isMainTrack, r.mainTrack);
        ASSERT_TRUE(s->keyframeOriginUs.has_value());
        EXPECT_EQ(*s->keyframeOriginUs, r.start);
        EXPECT_EQ(*s->keyframeSpanUs, r.end - r.start);
    }
    EXPECT_EQ(byUuid(segs, "clear"), nullptr) << "the transparent spacer is no segment";
    // Overlay lanes stack above the main track, the higher lane above the lower.
    EXPECT_GT(byUuid(segs, "ov-a")->zOrder, byUuid(segs, "m0")->zOrder);
    EXPECT_GT(byUuid(segs, "ov-b")->zOrder, byUuid(segs, "ov-a")->zOrder);
    EXPECT_EQ(byUuid(segs, "txt")->content, "text txt");
    EXPECT_EQ(byUuid(segs, "m1")->speed, 10.01);
    // The builder keeps the layer order: ascending timeline start.
    for (std::size_t i = 1; i < segs.size(); ++i)
        EXPECT_LE(segs[i - 1].timelineStartUs, segs[i].timelineStartUs);
    // The export cuts the lead-in: everything moves 400 ms earlier, music straddling the cut
    // starts at 0 with its source moved by what played before it.
    const std::int64_t lead = mainTrackLeadOffsetUs(page);
    ASSERT_EQ(lead, 400000);
    std::vector<ExportSegment> trimmed = segs;
    trimSegmentsFront(trimmed, lead);
    ASSERT_EQ(trimmed.size(), segs.size());
    EXPECT_EQ(byUuid(trimmed, "m0")->timelineStartUs, 0);
    EXPECT_EQ(byUuid(trimmed, "m0")->sourceStartUs, 0);
    EXPECT_EQ(byUuid(trimmed, "mus")->timelineStartUs, 0);
    EXPECT_EQ(byUuid(trimmed, "mus")->timelineEndUs, 3600000);
    EXPECT_EQ(byUuid(trimmed, "mus")->sourceStartUs, 400000);
    EXPECT_EQ(byUuid(trimmed, "txt")->timelineStartUs, 600000);
    EXPECT_EQ(*byUuid(trimmed, "txt")->keyframeOriginUs, 600000);
}

TEST(ExportSegments, SoundRuleAtTheSpeedLimit)
{
    struct Case {
        double speed;
        bool muted;
        bool audio;
    };
    for (const Case c : { Case { 10.0, false, true }, Case { 10.01, false, false }, Case { 1.0, true, false },
             Case { 0.5, false, true } }) {
        Project project;
        test::ProjectBuilder b(project, 0);
        b.main({ 20 * kSecond });
        b.page().videoTracks[0].items[0].mSpeed = c.speed;
        b.page().videoTracks[0].items[0].audioMuted = c.muted;
        b.page().videoTracks[0].items[0].endUs = 60 * kSecond;
        const auto segs = buildExportSegments(b.page(), {});
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_EQ(segs[0].audioEnabled, c.audio) << "speed " << c.speed << " muted " << c.muted;
    }
}

TEST(ExportSegments, ReversedSliceUsesItsBakedCopyWhenPresent)
{
    test::TempDir dir;
    const auto baked = dir.path() / "rev.mp4";
    std::ofstream(baked) << "x";

    struct Case {
        const char* name;
        std::int64_t begin;
        std::int64_t end;
        bool fileExists;
        std::int64_t windowStart; // expected when redirected
        std::int64_t windowEnd;
    };
    // Media 60 s; baked copy covers the whole media (reverseInfo.durationUs 0 -> media duration).
    const Case cases[] = {
        { "window", 10 * kSecond, 14 * kSecond, true, 46 * kSecond, 50 * kSecond },
        { "open end", 50 * kSecond, 0, true, 0, 10 * kSecond },
        { "missing file", 10 * kSecond, 14 * kSecond, false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        test::ProjectBuilder b(project, 0);
        VideoSlice s = test::makeVideoSlice("rv", 0, 4 * kSecond);
        s.isReverse = true;
        s.beginUs = c.begin;
        s.endUs = c.end;
        s.mediaInfo.fps = 29.97;
        s.reverseInfo.valid = true;
        s.reverseInfo.mediaInfo.imagePath = c.fileExists ? baked.string() : (dir.path() / "gone.mp4").string();
        b.mainSlice(s);
        test::LogCapture log;
        const auto segs = buildExportSegments(b.page(), {});
        ASSERT_EQ(segs.size(), 1u);
        const ExportSegment& seg = segs[0];
        if (!c.fileExists) {
            EXPECT_TRUE(seg.reversed);
            EXPECT_EQ(seg.sourcePath, "/media/rv.mp4");
            EXPECT_TRUE(log.contains(
                "baked reversed asset '" + (dir.path() / "gone.mp4").string() + "' missing for slice 'rv'"));
            continue;
        }
        EXPECT_FALSE(seg.reversed);
        EXPECT_FALSE(seg.audioEnabled);
        EXPECT_EQ(seg.sourcePath, baked.string());
        EXPECT_EQ(seg.sourceStartUs, c.windowStart);
        EXPECT_EQ(seg.sourceEndUs, c.windowEnd);
        EXPECT_EQ(seg.bakedReverseGrid.fps, 30);
        EXPECT_EQ(seg.bakedReverseGrid.frameDurationUs, 33333);
        EXPECT_EQ(seg.bakedReverseGrid.frameCount, (60 * kSecond + 33332) / 33333);
    }
}

TEST(ExportSegments, BakedFrameCountIsCappedAtFourHours)
{
    test::TempDir dir;
    const auto baked = dir.path() / "rev.mp4";
    std::ofstream(baked) << "x";
    Project project;
    test::ProjectBuilder b(project, 0);
    VideoSlice s = test::makeVideoSlice("rv", 0, 4 * kSecond);
    s.isReverse = true;
    s.mediaInfo.fps = 0.0; // unknown rate -> 30
    s.reverseInfo.valid = true;
    s.reverseInfo.durationUs = 5LL * 3600 * kSecond;
    s.reverseInfo.mediaInfo.imagePath = baked.string();
    b.mainSlice(s);
    const auto segs = buildExportSegments(b.page(), {});
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].bakedReverseGrid.fps, 30);
    EXPECT_EQ(segs[0].bakedReverseGrid.frameCount, 30 * 14400);
}

ExportSegment seg(std::int32_t kind, std::int64_t start, std::int64_t end, std::int64_t srcStart = 0,
    std::int64_t srcEnd = 0, const char* uuid = "")
{
    ExportSegment s;
    s.kind = kind;
    s.uuid = uuid;
    s.sourcePath = kind == segment_kind::Text ? "" : "/m.mp4";
    s.timelineStartUs = start;
    s.timelineEndUs = end;
    s.sourceStartUs = srcStart;
    s.sourceEndUs = srcEnd;
    s.keyframeOriginUs = start;
    return s;
}

TEST(ExportSegments, FrontTrimMovesStraddlingSourceWindows)
{
    std::vector<ExportSegment> segs;
    segs.push_back(seg(segment_kind::Video, 1000000, 5000000, 10000000, 14000000, "fwd"));
    ExportSegment rev = seg(segment_kind::Video, 1000000, 5000000, 10000000, 14000000, "rev");
    rev.reversed = true;
    segs.push_back(rev);
    ExportSegment fast = seg(segment_kind::Audio, 0, 4000000, 0, 8000000, "fast");
    fast.speed = 2.0;
    segs.push_back(fast);
    segs.push_back(seg(segment_kind::Text, 0, 1500000, 0, 0, "gone"));
    ExportSegment photo = seg(segment_kind::Photo, 1500000, 2500000, 0, 0, "photo");
    segs.push_back(photo);
    segs.push_back(seg(segment_kind::Video, 3000000, 4000000, 0, 1000000, "later"));

    trimSegmentsFront(segs, 2000000);

    ASSERT_EQ(segs.size(), 5u);
    struct Row {
        const char* uuid;
        std::int64_t start, end, srcStart, srcEnd, origin;
    };
    const Row rows[] = {
        { "fwd", 0, 3000000, 11000000, 14000000, -1000000 },
        { "rev", 0, 3000000, 10000000, 13000000, -1000000 },
        { "fast", 0, 2000000, 4000000, 8000000, -2000000 },
        { "photo", 0, 500000, 0, 0, -500000 },
        { "later", 1000000, 2000000, 0, 1000000, 1000000 },
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.uuid);
        EXPECT_EQ(segs[i].uuid, r.uuid) << "order kept";
        EXPECT_EQ(segs[i].timelineStartUs, r.start);
        EXPECT_EQ(segs[i].timelineEndUs, r.end);
        EXPECT_EQ(segs[i].sourceStartUs, r.srcStart);
        EXPECT_EQ(segs[i].sourceEndUs, r.srcEnd);
        EXPECT_EQ(*segs[i].keyframeOriginUs, r.origin);
    }
}

TEST(ExportSegments, FrontTrimMovesTheVoiceChangeWindowToo)
{
    ExportSegment s = seg(segment_kind::Video, 0, 4000000, 2000000, 6000000, "v");
    s.voiceChangeAudioPath = "/voice.wav";
    s.voiceChangeSourceStartUs = 2000000;
    s.voiceChangeSourceEndUs = 6000000;
    s.voiceChangeReversed = true;
    std::vector<ExportSegment> segs { s };
    trimSegmentsFront(segs, 500000);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].sourceStartUs, 2500000);
    EXPECT_EQ(segs[0].voiceChangeSourceStartUs, 2000000);
    EXPECT_EQ(segs[0].voiceChangeSourceEndUs, 5500000) << "a reversed voice window loses its end";
}

TEST(ExportSegments, NonPositiveCutChangesNothing)
{
    std::vector<ExportSegment> segs { seg(segment_kind::Video, 0, 1000000, 0, 1000000, "a") };
    for (const std::int64_t cut : { 0LL, -5LL }) {
        trimSegmentsFront(segs, cut);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_EQ(segs[0].timelineEndUs, 1000000);
        EXPECT_EQ(*segs[0].keyframeOriginUs, 0);
    }
}

TEST(ExportSegments, LeadOffsetOfTheMainTrack)
{
    struct Case {
        std::vector<std::int64_t> starts;
        std::int64_t lead;
    };
    for (const Case& c : { Case { { 400000, 900000 }, 400000 }, Case { { 900000, 400000 }, 400000 },
             Case { { 0, 500000 }, 0 }, Case { {}, 0 } }) {
        Project project;
        test::ProjectBuilder b(project, 0);
        for (std::size_t i = 0; i < c.starts.size(); ++i)
            b.mainSlice(test::makeVideoSlice("s" + std::to_string(i), c.starts[i], 100000));
        EXPECT_EQ(mainTrackLeadOffsetUs(b.page()), c.lead);
    }
    EXPECT_EQ(mainTrackLeadOffsetUs(PageState {}), 0) << "no main track";
}

} // namespace
} // namespace kx
