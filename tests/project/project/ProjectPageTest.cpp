// Page duration and the main-track repairs run while a project opens.
#include "ProjectFixture.h"

namespace kx::test {
namespace {

using PageRepairTest = ProjectEditTest;

struct DurationCase {
    const char* name;
    bool overlaysMayExceed;
    std::vector<std::int64_t> mainLengths;
    std::int64_t overlayEndUs;
    std::int64_t expectedMs;
};

class DurationTest : public ProjectEditTest, public ::testing::WithParamInterface<DurationCase> { };

TEST_P(DurationTest, MainTrackOrLatestEnd)
{
    const DurationCase& c = GetParam();
    PageState p = pageWithMain(c.mainLengths);
    p.subtitleTracks[0].items = { textItem("t", 0, c.overlayEndUs) };
    project.allowOverlayExceedMainTrack = c.overlaysMayExceed;
    project.currentState() = p;
    project.recalculateDuration();
    EXPECT_EQ(page().mDurationMs, c.expectedMs);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(project.isDirty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DurationTest,
    ::testing::Values(DurationCase { "OverlayCounts", true, { 2 * kSec }, 3500999, 3500 },
        DurationCase { "OverlayCutOff", false, { 2 * kSec }, 3500999, 2000 },
        DurationCase { "EmptyMainTrackLetsOverlaysCount", false, {}, 3500999, 3500 },
        DurationCase { "MainTrackLonger", true, { 2 * kSec, 1999 }, kSec, 2001 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageRepairTest, LeadingGapIsClosedWithoutNotice)
{
    PageState p = pageWithMain({ kSec, kSec });
    for (VideoSlice& s : p.videoTracks[0].items) {
        s.startTimeUs += 700000;
    }
    p.videoTracks[1].items = { overlaySlice("o", 700000, kSec, 0) };
    setPage(p);
    const std::int64_t rev = project.revision();
    ASSERT_TRUE(project.normalizeMainTrackLeadingGap());
    EXPECT_EQ(starts(mainTrack()), (std::vector<std::int64_t> { 0, kSec }));
    EXPECT_EQ(slice("o").startTimeUs, 700000); // only the main track moves
    EXPECT_EQ(page().mDurationMs, 2000);
    EXPECT_EQ(project.revision(), rev + 1);
    EXPECT_TRUE(project.isDirty());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(log.contains(
        "Project::normalizeMainTrackLeadingGap: re-anchored main track origin by -700000 us; new mDurationMs=2000"));
    EXPECT_FALSE(project.normalizeMainTrackLeadingGap());
    EXPECT_EQ(project.revision(), rev + 1);
}

struct OverflowCase {
    const char* name;
    std::int64_t overlayStartUs, overlayLengthUs;
    int expectedFix;
    std::vector<std::string> expectedMain;
    std::vector<std::string> expectedOverlays;
};

class OverflowTest : public ProjectEditTest, public ::testing::WithParamInterface<OverflowCase> { };

TEST_P(OverflowTest, CoversOrCutsWhatRunsPastTheMainTrack)
{
    const OverflowCase& c = GetParam();
    PageState p = pageWithMain({ 2 * kSec });
    p.videoTracks[1].items
        = { overlaySlice("o", c.overlayStartUs, c.overlayLengthUs, 0), overlaySlice("late", 2 * kSec, 10000, 1) };
    setPage(p);
    project.allowOverlayExceedMainTrack = false;
    const std::int64_t rev = project.revision();
    EXPECT_EQ(project.materializeSecondaryOverflow("/blank.png"), c.expectedFix);
    EXPECT_EQ(uuids(mainTrack()).size(), c.expectedMain.size());
    EXPECT_EQ(uuids(page().videoTracks[1]), c.expectedOverlays);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(project.revision(), rev + (c.expectedFix == 0 ? 0 : 1));
    EXPECT_EQ(page().mDurationMs * 1000, page().mainTrackEndUs());
    if (c.expectedFix == 2) {
        const VideoSlice& blank = mainTrack().items.back();
        EXPECT_EQ(blank.startTimeUs, 2 * kSec);
        EXPECT_EQ(blank.displayDurationUs, c.overlayStartUs + c.overlayLengthUs - 2 * kSec);
        EXPECT_EQ(blank.mediaInfo.type, media_type::Blank);
        EXPECT_EQ(blank.mediaInfo.imagePath, "/blank.png");
        EXPECT_FALSE(blank.isGap);
    }
    if (c.expectedFix == 1) {
        EXPECT_EQ(slice("o").timelineEndUs(), std::min(c.overlayStartUs + c.overlayLengthUs, 2 * kSec));
        EXPECT_EQ(slice("o").durationUsWithSpeed, slice("o").displayDurationUs);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OverflowTest,
    ::testing::Values(OverflowCase { "LongOverrunIsCovered", kSec, 3 * kSec, 2, { "m0", "blank" }, { "o", "late" } },
        OverflowCase { "ShortOverrunIsCut", kSec, kSec + 40000, 1, { "m0" }, { "o" } },
        OverflowCase { "TinyOverrunIsCut", 0, kSec, 1, { "m0" }, { "o" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageRepairTest, OverflowNeedsAMainTrack)
{
    PageState p = pageWithMain({});
    p.videoTracks[1].items = { overlaySlice("o", 0, kSec, 0) };
    setPage(p);
    EXPECT_EQ(project.materializeSecondaryOverflow("/blank.png"), 0);
    setPage(pageWithMain({ kSec }));
    EXPECT_EQ(project.materializeSecondaryOverflow("/blank.png"), 0);
    EXPECT_FALSE(project.isDirty());
}

TEST(FrameTypeTest, ReducedRatios)
{
    const std::pair<std::pair<int, int>, int> cases[] = { { { 1920, 1080 }, 2001 }, { { 1080, 1920 }, 2004 },
        { { 1080, 1080 }, 2002 }, { { 1440, 1080 }, 2005 }, { { 1080, 1440 }, 2006 }, { { 1080, 1350 }, 2011 },
        { { 1000, 1500 }, 2012 }, { { 1500, 1000 }, 2013 }, { { 2560, 1080 }, 2000 }, { { 0, 1080 }, 2000 } };
    for (const auto& [size, type] : cases) {
        EXPECT_EQ(Project::frameTypeFromDimensions(size.first, size.second), type) << size.first << "x" << size.second;
    }
}

} // namespace
} // namespace kx::test
