// Constant speed, speed curves, flat-speed restore and reverse playback.
#include "ProjectFixture.h"

#include "project/catalog/SpeedCurveMap.h"

#include <cmath>

namespace kx::test {
namespace {

using SpeedTest = ProjectEditTest;

// Main track m0 [0, 4 s), m1 [4 s, 8 s) with a keyframe 2 s into it, m2 [8 s, 12 s).
PageState speedPage()
{
    PageState p = pageWithMain({ 4 * kSec, 4 * kSec, 4 * kSec });
    Keyframe k;
    k.timeOffsetUs = 2 * kSec;
    p.videoTracks[0].items[1].keyframeContext.keyframeArray = { k };
    return p;
}

// Same with a 2.4 s gap between m1 and m2.
PageState speedPageWithGap()
{
    PageState p = speedPage();
    auto& items = p.videoTracks[0].items;
    items[2].startTimeUs = 10400000;
    items.insert(items.begin() + 2, gapSlice("g", 8 * kSec, 2400000));
    return p;
}

const std::vector<SpeedPoint> kFastCurve { { 0.0, 0.3 }, { 1.0, 0.3 } };
const std::vector<SpeedPoint> kSlowCurve { { 0.0, -0.3 }, { 1.0, -0.3 } };

TEST_F(SpeedTest, ConstantSpeedRescalesTheSliceAndRipplesTheMainTrack)
{
    PageState p = speedPage();
    p.videoTracks[0].items[1].speedPoints = kFastCurve;
    p.videoTracks[0].items[1].curveSpeedPresetType = 4;
    setPage(p);
    const std::int64_t rev = project.revision();
    ASSERT_TRUE(project.setSliceSpeed("m1", 2.0));
    expectOneChange(rev);
    const VideoSlice& m1 = slice("m1");
    EXPECT_EQ(m1.mSpeed, 2.0);
    EXPECT_TRUE(m1.speedPoints.empty());
    EXPECT_EQ(m1.curveSpeedPresetType, 0);
    EXPECT_EQ(m1.displayDurationUs, 2 * kSec);
    EXPECT_EQ(m1.durationUsWithSpeed, 2 * kSec);
    EXPECT_EQ(m1.keyframeContext.keyframeArray[0].timeOffsetUs, kSec);
    EXPECT_EQ(starts(mainTrack()), (std::vector<std::int64_t> { 0, 4 * kSec, 6 * kSec }));
    EXPECT_EQ(page().mDurationMs, 10000);
    EXPECT_TRUE(log.contains("Project::setSliceSpeed: uuid=m1 main=true speed=2 start=4000000 dur 4000000->2000000 "
                             "delta=-2000000 rippled=1/2",
        spdlog::level::info))
        << log.dump();
}

TEST_F(SpeedTest, OverlaySpeedLeavesTheOthersAlone)
{
    PageState p = speedPage();
    p.videoTracks[1].items = { overlaySlice("o", 0, 3 * kSec, 0), overlaySlice("o2", 3 * kSec, kSec, 0) };
    setPage(p);
    ASSERT_TRUE(project.setSliceSpeed("o", 0.5));
    EXPECT_EQ(slice("o").displayDurationUs, 6 * kSec);
    EXPECT_EQ(slice("o2").startTimeUs, 3 * kSec);
    EXPECT_EQ(starts(mainTrack()), (std::vector<std::int64_t> { 0, 4 * kSec, 8 * kSec }));
}

TEST_F(SpeedTest, InvalidSpeedsAreRefused)
{
    setPage(speedPage());
    const PageState before = page();
    const std::int64_t rev = project.revision();
    for (const double speed : { 0.0, -1.0, std::nan(""), HUGE_VAL }) {
        EXPECT_FALSE(project.setSliceSpeed("m1", speed)) << speed;
        EXPECT_FALSE(project.restoreSliceFlatSpeed("m1", SliceFlatSpeedState { speed, false, false, 1.0, {} }));
    }
    EXPECT_TRUE(log.contains("setSliceSpeed: refusing non-finite speed inf for uuid=m1", spdlog::level::warn))
        << log.dump();
    // Writing the bare value (undo of a curve) takes any finite number but no other.
    EXPECT_FALSE(project.setSliceSpeedValue("m1", std::nan("")));
    EXPECT_FALSE(project.setSliceSpeedValue("m1", -HUGE_VAL));
    EXPECT_TRUE(log.contains("setSliceFlatSpeed: refusing non-finite speed", spdlog::level::warn));
    EXPECT_FALSE(project.setSliceSpeed("m1", 1e-6)); // 4 s of source would last 46 days
    EXPECT_TRUE(log.contains("setSliceSpeed: refusing speed 1e-06 for uuid=m1", spdlog::level::warn)) << log.dump();
    EXPECT_FALSE(project.setSliceSpeed("nope", 2.0));
    EXPECT_FALSE(project.setSliceSpeed("", 2.0));
    expectNoChange(rev, before);
}

TEST_F(SpeedTest, ManualModeKeepsSlowerSlicesInsideTheirGap)
{
    setPage(speedPageWithGap());
    project.setMainTrackPolicy(MainTrackPolicy::ProManual);
    const PageState before = page();
    const std::int64_t rev = project.revision();

    EXPECT_TRUE(project.speedChangeNeedsPip("m1", 0.5));
    EXPECT_TRUE(project.speedChangeOverflowsMainTrack("m1", 0.8)); // slower than the source plays
    EXPECT_FALSE(project.speedChangeNeedsPip("m1", 2.0)); // shorter
    EXPECT_FALSE(project.speedChangeNeedsPip("nope", 0.5));

    EXPECT_FALSE(project.setSliceSpeed("m1", 0.5));
    EXPECT_TRUE(log.contains("Project::setSliceSpeed blocked: uuid=m1 speed=0.5 grows the clip past the Gap after it "
                             "(Pro, Auto-Ripple off)",
        spdlog::level::info));
    expectNoChange(rev, before);

    // 0.625x makes m1 6.4 s long: exactly the gap's room; the gap is used up and m2 stays.
    ASSERT_TRUE(project.setSliceSpeed("m1", 0.625));
    EXPECT_EQ(slice("m1").displayDurationUs, 6400000);
    EXPECT_EQ(project.findVideoSlice("g"), nullptr);
    EXPECT_EQ(slice("m2").startTimeUs, 10400000);

    project.setMainTrackPolicy(MainTrackPolicy::Quick);
    EXPECT_FALSE(project.speedChangeNeedsPip("m1", 0.1)); // only pro mode without auto ripple asks
}

TEST_F(SpeedTest, FasterSlicesGrowingBackNeedRoom)
{
    // m1 and m2 play at 2x (2 s each) back to back; going down to 1.5x stays within the source
    // but makes m1 longer: m2 sits right behind it, while m2 itself is the last slice.
    PageState p = pageWithMain({ 4 * kSec, 2 * kSec, 2 * kSec });
    for (std::size_t i = 1; i < 3; ++i) {
        p.videoTracks[0].items[i].mSpeed = 2.0;
        p.videoTracks[0].items[i].endUs = 4 * kSec;
    }
    setPage(p);
    project.setMainTrackPolicy(MainTrackPolicy::ProManual);
    EXPECT_TRUE(project.speedChangeNeedsPip("m1", 1.5));
    EXPECT_FALSE(project.speedChangeNeedsPip("m2", 1.5));
    EXPECT_FALSE(project.setSliceSpeed("m1", 1.5));
    EXPECT_TRUE(project.setSliceSpeed("m2", 1.5));
    EXPECT_EQ(slice("m2").displayDurationUs, 2666666);
}

TEST_F(SpeedTest, CurveSpeedTakesItsLengthFromTheCurve)
{
    setPage(speedPage());
    const std::int64_t expected = SpeedCurveMap::build(kFastCurve, 4 * kSec).displayLengthUs();
    ASSERT_LT(expected, 4 * kSec);
    const std::int64_t rev = project.revision();
    ASSERT_TRUE(project.setSliceCurveSpeed("m1", 4, kFastCurve));
    expectOneChange(rev);
    const VideoSlice& m1 = slice("m1");
    EXPECT_EQ(m1.speedPoints, kFastCurve);
    EXPECT_EQ(m1.curveSpeedPresetType, 4);
    EXPECT_EQ(m1.displayDurationUs, expected);
    EXPECT_EQ(m1.mSpeed, 1.0);
    EXPECT_EQ(m1.keyframeContext.keyframeArray[0].timeOffsetUs, 2 * kSec); // keyframes keep their times
    EXPECT_EQ(slice("m2").startTimeUs, 4 * kSec + expected);
    EXPECT_TRUE(log.contains("Project::setSliceCurveSpeed: uuid=m1 main=true preset=4 points=2 source=4000000"));
}

TEST_F(SpeedTest, CurveSpeedRefusals)
{
    PageState p = speedPage();
    VideoSlice mosaic = photoSlice("mosaic", 0, kSec);
    mosaic.mediaInfo.type = media_type::Mosaic;
    VideoSlice empty = photoSlice("empty", kSec, kSec);
    empty.endUs = 0; // no source window and no media length
    p.videoTracks[1].items = { mosaic, empty };
    setPage(p);
    const PageState before = page();
    const std::int64_t rev = project.revision();
    EXPECT_FALSE(project.setSliceCurveSpeed("m1", 1, { { 0.0, 0.0 } }));
    EXPECT_FALSE(project.setSliceCurveSpeed("mosaic", 1, kFastCurve));
    EXPECT_FALSE(project.setSliceCurveSpeed("empty", 1, kFastCurve));
    EXPECT_FALSE(project.setSliceCurveSpeed("", 1, kFastCurve));
    // A point that is not a number would be saved as null and come back as 0.
    for (const double bad : { std::nan(""), HUGE_VAL }) {
        EXPECT_FALSE(project.setSliceCurveSpeed("m1", 1, { { 0.0, 0.2 }, { 1.0, bad } }));
        EXPECT_FALSE(project.setSliceCurveSpeed("m1", 1, { { 0.0, 0.2 }, { bad, 0.2 } }));
    }
    EXPECT_TRUE(
        log.contains("setSliceCurveSpeed: refusing curve with a non-finite point for uuid=m1", spdlog::level::warn));
    expectNoChange(rev, before);

    setPage(speedPageWithGap());
    project.setMainTrackPolicy(MainTrackPolicy::ProManual);
    EXPECT_TRUE(project.curveOverflowsMainTrack("m1", kSlowCurve));
    EXPECT_FALSE(project.curveOverflowsMainTrack("m1", kFastCurve));
    EXPECT_FALSE(project.setSliceCurveSpeed("m1", 1, kSlowCurve));
    EXPECT_TRUE(log.contains("Project::setSliceCurveSpeed blocked: uuid=m1 grows the clip past the Gap after it"));
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(SpeedTest, CurveLongerThanADayIsRefused)
{
    // Ten hours of source at the slowest curve speed (0.1) would last a hundred hours.
    PageState p = speedPage();
    VideoSlice& m1 = p.videoTracks[0].items[1];
    m1.mediaInfo.durationUs = 36000 * kSec;
    m1.endUs = 36000 * kSec;
    setPage(p);
    const PageState before = page();
    const std::int64_t rev = project.revision();
    const std::vector<SpeedPoint> slowest { { 0.0, -1.0 }, { 1.0, -1.0 } };
    EXPECT_FALSE(project.setSliceCurveSpeed("m1", 1, slowest));
    EXPECT_TRUE(log.contains(
        "setSliceCurveSpeed: refusing curve for uuid=m1: the slice would be longer than a day", spdlog::level::warn))
        << log.dump();
    expectNoChange(rev, before);
    // Two hours at that speed (20 h) still fit.
    EXPECT_TRUE(project.setSliceCurveSpeed("m1", 1, { { 0.0, -1.0 }, { 0.2, -1.0 }, { 0.21, 0.6 }, { 1.0, 0.6 } }));
}

TEST_F(SpeedTest, ClearingACurveLandsOnNormalSpeedOrChangesNothing)
{
    setPage(speedPage());
    ASSERT_TRUE(project.setSliceCurveSpeed("m1", 4, kFastCurve));
    changes.clear();
    ASSERT_TRUE(project.clearSliceCurveSpeed("m1"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(slice("m1").speedPoints.empty());
    EXPECT_EQ(slice("m1").curveSpeedPresetType, 0);
    EXPECT_EQ(slice("m1").displayDurationUs, 4 * kSec);
    EXPECT_EQ(slice("m2").startTimeUs, 8 * kSec);

    // In pro mode without auto ripple, with m2 right behind the shortened m1, going back to 1x
    // has no room: the curve stays.
    ASSERT_TRUE(project.setSliceCurveSpeed("m1", 4, kFastCurve));
    project.setMainTrackPolicy(MainTrackPolicy::ProManual);
    const PageState before = page();
    const std::int64_t rev = project.revision();
    changes.clear();
    EXPECT_FALSE(project.clearSliceCurveSpeed("m1"));
    expectNoChange(rev, before);
}

TEST_F(SpeedTest, FlatSpeedRestoreIsOneChange)
{
    setPage(speedPage());
    ASSERT_TRUE(project.setSliceCurveSpeed("m1", 4, kFastCurve));
    changes.clear();
    SliceFlatSpeedState state;
    state.mSpeed = 2.0;
    state.isReverse = true;
    state.audioMuted = true;
    state.volume = 0.25;
    state.reverseInfo.valid = true;
    state.reverseInfo.durationUs = 4 * kSec;
    const std::int64_t rev = project.revision();
    ASSERT_TRUE(project.restoreSliceFlatSpeedState("m1", state));
    expectOneChange(rev);
    const VideoSlice& m1 = slice("m1");
    EXPECT_TRUE(m1.speedPoints.empty());
    EXPECT_EQ(m1.mSpeed, 2.0);
    EXPECT_EQ(m1.displayDurationUs, 2 * kSec);
    EXPECT_TRUE(m1.isReverse);
    EXPECT_TRUE(m1.audioMuted);
    EXPECT_EQ(m1.volume, 0.25);
    EXPECT_EQ(m1.reverseInfo, state.reverseInfo);

    changes.clear();
    ASSERT_TRUE(project.setSliceSpeedValue("m1", 3.0)); // the value only
    EXPECT_EQ(slice("m1").mSpeed, 3.0);
    EXPECT_EQ(slice("m1").displayDurationUs, 2 * kSec);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(SpeedTest, ReverseMutesAndGivesTheSoundBack)
{
    PageState p = speedPage();
    p.videoTracks[0].items[1].volume = 0.6;
    setPage(p);
    ASSERT_TRUE(project.setSliceReverse("m1", true));
    EXPECT_TRUE(log.contains("Project::setSliceReverse: uuid='m1' reverse=true ok=true", spdlog::level::debug));
    EXPECT_TRUE(slice("m1").isReverse);
    EXPECT_TRUE(slice("m1").audioMuted);

    slice("m1").reverseInfo.valid = true;
    slice("m1").volume = 0.1; // changed while reversed: the saved value wins
    ASSERT_TRUE(project.setSliceReverse("m1", false));
    EXPECT_FALSE(slice("m1").isReverse);
    EXPECT_FALSE(slice("m1").audioMuted);
    EXPECT_EQ(slice("m1").volume, 0.6);
    EXPECT_FALSE(slice("m1").reverseInfo.valid);
    EXPECT_EQ(changes.count(), 2);

    EXPECT_FALSE(project.setSliceReverse("nope", true));
    EXPECT_TRUE(log.contains("Project::setSliceReverse: uuid='nope' reverse=true ok=false"));
    EXPECT_EQ(changes.count(), 2);
}

} // namespace
} // namespace kx::test
