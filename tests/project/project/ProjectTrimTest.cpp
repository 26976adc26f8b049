// Trims of video slices and how the main track answers them in each main-track mode.
#include "ProjectFixture.h"

#include <optional>
#include <tuple>

namespace kx::test {
namespace {

// Main track m0 [0, 4 s), m1 [4 s, 8 s), m2 [8 s, 12 s).
PageState plainMain()
{
    return pageWithMain({ 4 * kSec, 4 * kSec, 4 * kSec });
}

// Main track m0 [0, 4 s), m1 [4 s, 8 s), gap [8 s, 9 s), m2 [9 s, 13 s).
PageState gapAfterM1()
{
    PageState p = plainMain();
    auto& items = p.videoTracks[0].items;
    items[2].startTimeUs = 9 * kSec;
    items.insert(items.begin() + 2, gapSlice("g", 8 * kSec, kSec));
    return p;
}

// Main track m0 [0, 4 s), gap [4 s, 5 s), m1 [5 s, 8 s) showing source [3 s, 6 s), m2 [8 s, 12 s).
PageState gapBeforeM1()
{
    PageState p = plainMain();
    auto& items = p.videoTracks[0].items;
    items[1].startTimeUs = 5 * kSec;
    items[1].displayDurationUs = 3 * kSec;
    items[1].durationUsWithSpeed = 3 * kSec;
    items[1].beginUs = 3 * kSec;
    items[1].endUs = 6 * kSec;
    items.insert(items.begin() + 1, gapSlice("g", 4 * kSec, kSec));
    return p;
}

using Layout = std::vector<std::tuple<std::int64_t, std::int64_t, bool>>; // start, length, gap

Layout layoutOf(const VideoTrack& track)
{
    Layout out;
    for (const VideoSlice& s : track.items) {
        out.emplace_back(s.startTimeUs, s.displayDurationUs, s.isGap);
    }
    return out;
}

struct TrimCase {
    const char* name;
    MainTrackPolicy mode;
    PageState (*page)();
    std::int64_t beginUs, endUs, displayUs;
    std::optional<std::int64_t> startUs;
    Layout expected;
};

class MainTrackTrimTest : public ProjectEditTest, public ::testing::WithParamInterface<TrimCase> { };

TEST_P(MainTrackTrimTest, TrackFollowsTheTrim)
{
    const TrimCase& c = GetParam();
    setPage(c.page());
    project.setMainTrackPolicy(c.mode);
    const std::int64_t rev = project.revision();
    ASSERT_TRUE(project.trimVideoSlice("m1", c.beginUs, c.endUs, c.displayUs, c.startUs, true)) << log.dump();
    expectOneChange(rev);
    EXPECT_FALSE(project.mainTrackExtendBlocked());
    EXPECT_EQ(layoutOf(mainTrack()), c.expected);
    const VideoSlice& m1 = slice("m1");
    EXPECT_EQ(m1.beginUs, c.beginUs);
    EXPECT_EQ(m1.endUs, c.endUs);
    EXPECT_EQ(m1.durationUsWithSpeed, c.displayUs);
    EXPECT_EQ(page().mDurationMs * 1000, page().mainTrackEndUs());
    EXPECT_FALSE(log.contains("checkMainTrackContiguity[", spdlog::level::warn)) << log.dump();
}

constexpr auto Quick = MainTrackPolicy::Quick;
constexpr auto AutoRipple = MainTrackPolicy::ProAutoRipple;
constexpr auto Manual = MainTrackPolicy::ProManual;
constexpr std::int64_t S = kSec;

INSTANTIATE_TEST_SUITE_P(Cases, MainTrackTrimTest,
    ::testing::Values(TrimCase { "QuickGrowPushesFollowers", Quick, plainMain, 0, 5 * S, 5 * S, std::nullopt,
                          { { 0, 4 * S, false }, { 4 * S, 5 * S, false }, { 9 * S, 4 * S, false } } },
        TrimCase { "QuickShrinkPullsFollowers", Quick, plainMain, 0, 3 * S, 3 * S, std::nullopt,
            { { 0, 4 * S, false }, { 4 * S, 3 * S, false }, { 7 * S, 4 * S, false } } },
        TrimCase { "ManualShrinkLeavesGap", Manual, plainMain, 0, 3 * S, 3 * S, std::nullopt,
            { { 0, 4 * S, false }, { 4 * S, 3 * S, false }, { 7 * S, S, true }, { 8 * S, 4 * S, false } } },
        TrimCase { "ManualGrowEatsGap", Manual, gapAfterM1, 0, 4500000, 4500000, std::nullopt,
            { { 0, 4 * S, false }, { 4 * S, 4500000, false }, { 8500000, 500000, true }, { 9 * S, 4 * S, false } } },
        TrimCase { "ManualSameValuesKeepTheLayout", Manual, plainMain, 0, 4 * S, 4 * S, std::nullopt,
            { { 0, 4 * S, false }, { 4 * S, 4 * S, false }, { 8 * S, 4 * S, false } } },
        TrimCase { "AutoRippleGrowEatsGapThenPushes", AutoRipple, gapAfterM1, 0, 6 * S, 6 * S, std::nullopt,
            { { 0, 4 * S, false }, { 4 * S, 6 * S, false }, { 10 * S, 4 * S, false } } },
        TrimCase { "QuickHeadShrinkClosesUp", Quick, plainMain, S, 4 * S, 3 * S, 5 * S,
            { { 0, 4 * S, false }, { 4 * S, 3 * S, false }, { 7 * S, 4 * S, false } } },
        TrimCase { "ManualHeadShrinkLeavesGapBefore", Manual, plainMain, S, 4 * S, 3 * S, 5 * S,
            { { 0, 4 * S, false }, { 4 * S, S, true }, { 5 * S, 3 * S, false }, { 8 * S, 4 * S, false } } },
        TrimCase { "ManualHeadGrowTakesGapBefore", Manual, gapBeforeM1, 2 * S, 6 * S, 4 * S, 4 * S,
            { { 0, 4 * S, false }, { 4 * S, 4 * S, false }, { 8 * S, 4 * S, false } } },
        // The head grows by 3 s but only 1 s of gap lies before it: the rest pushes the followers.
        TrimCase { "AutoRippleHeadGrowBeyondGap", AutoRipple, gapBeforeM1, 0, 6 * S, 6 * S, 4 * S,
            { { 0, 4 * S, false }, { 4 * S, 6 * S, false }, { 10 * S, 4 * S, false } } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectEditTest, ManualGrowthPastTheGapIsBlocked)
{
    setPage(gapAfterM1());
    project.setMainTrackPolicy(MainTrackPolicy::ProManual);
    const PageState before = page();
    const std::int64_t rev = project.revision();
    EXPECT_FALSE(project.trimVideoSlice("m1", 0, 6 * kSec, 6 * kSec, std::nullopt, false));
    EXPECT_TRUE(project.mainTrackExtendBlocked());
    EXPECT_TRUE(log.contains("Project::trimVideoSlice blocked: uuid=m1 grow=2000000us exceeds the Gap next to the clip "
                             "(Pro, Auto-Ripple off)",
        spdlog::level::info));
    expectNoChange(rev, before);

    // The next trim starts with the flag cleared.
    EXPECT_TRUE(project.trimVideoSlice("m1", 0, 4500000, 4500000, std::nullopt, false));
    EXPECT_FALSE(project.mainTrackExtendBlocked());

    // The last real slice of the track may grow as far as it likes.
    EXPECT_TRUE(project.trimVideoSlice("m2", 0, 20 * kSec, 20 * kSec, std::nullopt, false));
    EXPECT_EQ(page().mDurationMs, 29000);
}

struct TrimRefusal {
    const char* name;
    std::string uuid;
    std::int64_t beginUs, endUs, displayUs;
    std::optional<std::int64_t> startUs;
    MainTrackPolicy mode;
    const char* message;
};

class TrimRefusalTest : public ProjectEditTest, public ::testing::WithParamInterface<TrimRefusal> { };

TEST_P(TrimRefusalTest, ChangesNothing)
{
    const TrimRefusal& c = GetParam();
    setPage(gapAfterM1());
    project.setMainTrackPolicy(c.mode);
    const PageState before = page();
    const std::int64_t rev = project.revision();
    EXPECT_FALSE(project.trimVideoSlice(c.uuid, c.beginUs, c.endUs, c.displayUs, c.startUs, true));
    EXPECT_TRUE(log.contains(c.message, spdlog::level::warn)) << log.dump();
    EXPECT_FALSE(project.mainTrackExtendBlocked());
    expectNoChange(rev, before);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimRefusalTest,
    ::testing::Values(
        TrimRefusal { "UnknownSlice", "nope", 0, S, S, std::nullopt, Quick, "trimVideoSlice: uuid 'nope' not found" },
        TrimRefusal { "NegativeBegin", "m1", -1, S, S, std::nullopt, Quick, "trimVideoSlice: refusing negative time" },
        TrimRefusal { "NegativeStart", "m1", 0, S, S, -5, Quick, "trimVideoSlice: refusing negative time" },
        TrimRefusal {
            "ZeroLength", "m1", 0, S, 0, std::nullopt, Quick, "trimVideoSlice: refusing displayDurationUs 0" },
        TrimRefusal { "LongerThanADay", "m1", 0, S, 86400000001, std::nullopt, Quick,
            "trimVideoSlice: refusing displayDurationUs 86400000001" },
        TrimRefusal { "WindowPastMedia", "m1", 0, 61 * S, S, std::nullopt, Quick, "outside the media" },
        TrimRefusal { "BeginPastMedia", "m1", 61 * S, 0, S, std::nullopt, Quick, "outside the media" },
        TrimRefusal { "GapInManualMode", "g", 0, S, 2 * S, std::nullopt, Manual,
            "trimVideoSlice: refusing to trim gap g (Pro, Auto-Ripple off)" },
        TrimRefusal { "ImplausibleShift", "m1", 0, S, S, 90000 * S, Quick, "refusing implausible shift" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectEditTest, GapTrimsLikeAPhotoOutsideManualMode)
{
    setPage(gapAfterM1());
    project.setMainTrackPolicy(MainTrackPolicy::ProAutoRipple);
    ASSERT_TRUE(project.trimVideoSlice("g", 0, 2 * kSec, 2 * kSec, std::nullopt, false));
    EXPECT_EQ(slice("g").displayDurationUs, 2 * kSec);
    EXPECT_EQ(slice("m2").startTimeUs, 10 * kSec);
}

TEST_F(ProjectEditTest, OverlayTrimSetsValuesWithoutTouchingOtherSlices)
{
    PageState p = plainMain();
    p.videoTracks[1].items = { overlaySlice("o", 2 * kSec, 3 * kSec, 0), overlaySlice("o2", 5 * kSec, kSec, 0) };
    setPage(p);
    const std::vector<std::int64_t> mainStarts = starts(mainTrack());
    ASSERT_TRUE(project.trimVideoSlice("o", 2 * kSec, 5 * kSec, 3 * kSec, 4 * kSec, false));
    EXPECT_EQ(slice("o").startTimeUs, 4 * kSec);
    EXPECT_EQ(slice("o").beginUs, 2 * kSec);
    EXPECT_EQ(slice("o2").startTimeUs, 5 * kSec);
    EXPECT_EQ(starts(mainTrack()), mainStarts);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(ProjectEditTest, LiveTrimStepsAreIncrementalAndUndoable)
{
    // A gesture sends absolute values computed from its start; each step only applies the
    // difference to the current page, and going back to the start values restores the page.
    setPage(plainMain());
    project.setMainTrackPolicy(MainTrackPolicy::ProManual);
    const PageState original = page();
    for (const std::int64_t shrink : { 500000, 1000000, 1500000, 700000 }) {
        ASSERT_TRUE(project.trimVideoSlice("m1", shrink, 4 * kSec, 4 * kSec - shrink, 4 * kSec + shrink, true));
        EXPECT_EQ(mainTrack().items[1].displayDurationUs, shrink); // the gap before m1
        EXPECT_EQ(slice("m1").startTimeUs, 4 * kSec + shrink);
        EXPECT_EQ(slice("m2").startTimeUs, 8 * kSec);
    }
    ASSERT_TRUE(project.trimVideoSlice("m1", 0, 4 * kSec, 4 * kSec, 4 * kSec, true));
    EXPECT_EQ(page().videoTracks, original.videoTracks);
    EXPECT_EQ(changes.count(), 5);
}

TEST_F(ProjectEditTest, StartAndLengthWriters)
{
    setPage(plainMain());
    EXPECT_TRUE(project.setSliceStartTime("m2", 20 * kSec));
    EXPECT_EQ(page().mDurationMs, 24000);
    EXPECT_TRUE(project.setSliceDisplayDuration("m2", kSec));
    EXPECT_EQ(slice("m2").durationUsWithSpeed, kSec);
    EXPECT_EQ(page().mDurationMs, 21000);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(project.setSliceStartTime("nope", 0));
    EXPECT_TRUE(log.contains("setSliceStartTime: uuid 'nope' not found"));
    EXPECT_FALSE(project.setSliceDisplayDuration("nope", 0));
    EXPECT_EQ(changes.count(), 2);
}

} // namespace
} // namespace kx::test
