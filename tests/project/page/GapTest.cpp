#include "PageFixture.h"

#include "project/page/GapSlices.h"
#include "project/page/GapTidy.h"

#include <gtest/gtest.h>

#include <regex>

namespace kx {
namespace {

using namespace kx::test;

TEST(GapSlices, MakeGapAndBlank)
{
    const VideoSlice g = makeGapSlice(1000, 250000, "/blank.png");
    EXPECT_TRUE(g.isGap);
    EXPECT_TRUE(std::regex_match(g.uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << g.uuid;
    EXPECT_EQ(g.mediaInfo.type, 1008);
    EXPECT_EQ(g.mediaInfo.imagePath, "/blank.png");
    EXPECT_EQ(g.scaleMode, 1001);
    EXPECT_EQ(g.beginUs, 0);
    EXPECT_EQ(g.startTimeUs, 1000);
    EXPECT_EQ(g.displayDurationUs, 250000);
    EXPECT_EQ(g.durationUsWithSpeed, 250000);
    EXPECT_EQ(g.endUs, 250000);
    EXPECT_EQ(g.mediaInfo.durationUs, 250000);

    const VideoSlice b = makeBlankFillerSlice(1000, 250000, "/blank.png");
    EXPECT_FALSE(b.isGap);
    VideoSlice asGap = b;
    asGap.isGap = true;
    asGap.uuid = g.uuid;
    EXPECT_EQ(asGap, g); // identical apart from the gap flag and the fresh uuid
    EXPECT_NE(makeBlankSlice(0, 1, "").uuid, makeBlankSlice(0, 1, "").uuid);
}

TEST(GapSlices, FindGapStartingAt)
{
    const std::vector<VideoSlice> slices { clip("a", 0, 1000), gapClip("g1", 1000, 500), clip("b", 1500, 100),
        gapClip("g2", 5000, 500) };
    struct Case {
        std::int64_t time;
        int index;
    };
    for (const Case& c : { Case { 1000, 1 }, Case { 0, 1 }, Case { -1, -1 }, Case { 2000, 1 }, Case { 2001, -1 },
             Case { 4000, 3 }, Case { 6000, 3 }, Case { 6001, -1 } }) {
        EXPECT_EQ(findGapStartingAt(slices, c.time), c.index) << c.time;
        EXPECT_EQ(gapStartingAt(slices, c.time), c.index) << c.time;
    }
    EXPECT_EQ(findGapStartingAt({}, 0), -1);
}

TEST(GapTidy, NeedsGapTidy)
{
    struct Case {
        const char* name;
        PageState page;
        bool needed;
    };
    const std::vector<Case> cases {
        { "no tracks", PageState {}, false },
        { "empty main", page({}), false },
        { "no gap", page({ clip("a", 0, 100), withTransition(clip("b", 100, 100)) }), false },
        { "tidy gap", page({ clip("a", 0, 100), gapClip("g", 100, 50000), clip("b", 50100, 100) }), false },
        { "trailing gap", page({ clip("a", 0, 100), gapClip("g", 100, 50000) }), true },
        { "short gap", page({ clip("a", 0, 100), gapClip("g", 100, 49999), clip("b", 50099, 100) }), true },
        { "gap with transition",
            page({ clip("a", 0, 100), withTransition(gapClip("g", 100, 60000)), clip("b", 60100, 1) }), true },
        { "slice after gap with transition",
            page({ clip("a", 0, 100), gapClip("g", 100, 60000), withTransition(clip("b", 60100, 1)) }), true },
        { "gap right after gap", page({ gapClip("g1", 0, 60000), gapClip("g2", 60000, 60000), clip("b", 120000, 1) }),
            true },
        { "gaps 1 us apart", page({ gapClip("g1", 0, 60000), gapClip("g2", 60001, 60000), clip("b", 120001, 1) }),
            false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(needsGapTidy(c.page), c.needed) << c.name;
        EXPECT_EQ(c.page.mainTrackNeedsGapTidy(), c.needed) << c.name;
    }
}

TEST(GapTidy, TidyMainTrackGaps)
{
    struct Case {
        const char* name;
        std::vector<VideoSlice> main;
        bool changed;
        std::string expected;
    };
    const std::vector<Case> cases {
        { "nothing to do", { clip("a", 0, 100), gapClip("g", 100, 50000), clip("b", 50100, 100) }, false,
            "a@0+100 ~g@100+50000 b@50100+100" },
        { "short gap removed and hole closed",
            { clip("a", 0, 100), gapClip("g", 100, 49999), clip("b", 50099, 100),
                clip("m", 60000, 10, media_type::Mosaic) },
            true, "a@0+100 b@100+100 m@60000+10" },
        { "stored out of order", { clip("b", 50100, 100), gapClip("g", 100, 50000), clip("a", 0, 100) }, false,
            "a@0+100 ~g@100+50000 b@50100+100" },
        { "touching gaps merge",
            { gapClip("g1", 0, 60000), gapClip("g2", 60000, 70000), gapClip("g3", 130000, 80000),
                clip("b", 210000, 1) },
            true, "~g1@0+210000 b@210000+1" },
        { "gaps 1 us apart stay", { gapClip("g1", 0, 60000), gapClip("g2", 60001, 60000), clip("b", 120001, 1) }, false,
            "~g1@0+60000 ~g2@60001+60000 b@120001+1" },
        { "trailing gap dropped", { clip("a", 0, 100), gapClip("g", 100, 50000) }, true, "a@0+100" },
        { "transitions cleared on gaps and after them",
            { withTransition(clip("a", 0, 100)), withTransition(gapClip("g", 100, 60000)),
                withTransition(clip("b", 60100, 100)), withTransition(clip("c", 60200, 100)) },
            true, "*a@0+100 ~g@100+60000 b@60100+100 *c@60200+100" },
        { "zero-length gap", { clip("a", 0, 100), gapClip("g", 100, 0), clip("b", 100, 100) }, true,
            "a@0+100 b@100+100" },
        { "only short gaps", { gapClip("g1", 0, 10), gapClip("g2", 10, 20) }, true, "" },
        { "empty main", {}, false, "" },
    };
    for (const Case& c : cases) {
        PageState p = page(c.main);
        EXPECT_EQ(tidyMainTrackGaps(p), c.changed) << c.name;
        EXPECT_EQ(mainOf(p), c.expected) << c.name;
        EXPECT_FALSE(needsGapTidy(p)) << c.name;
    }
    PageState merged = page({ gapClip("g1", 0, 60000), gapClip("g2", 60000, 70000), clip("b", 130000, 1) });
    merged.tidyMainTrackGaps();
    const VideoSlice& g = merged.videoTracks[0].items[0];
    EXPECT_EQ(g.durationUsWithSpeed, 130000);
    EXPECT_EQ(g.endUs, 130000);
    EXPECT_EQ(g.mediaInfo.durationUs, 130000);

    PageState noTracks;
    EXPECT_FALSE(tidyMainTrackGaps(noTracks));
}

TEST(GapTidy, TidyResetsWholeTransitionRecordsAroundGaps)
{
    // Type 1000 already, but a leftover length and script: still not "no transition".
    VideoSlice after = clip("b", 60100, 100);
    after.transition.intervalUs = 400000;
    after.transition.scriptUUID = "matte";
    VideoSlice gap = gapClip("g", 100, 60000);
    gap.transition.intensity = 0.5f;
    PageState p = page({ clip("a", 0, 100), gap, after, clip("c", 60200, 100) });
    EXPECT_TRUE(tidyMainTrackGaps(p));
    for (const VideoSlice& s : p.videoTracks[0].items) {
        EXPECT_EQ(s.transition, TransitionModel {}) << s.uuid;
    }
    EXPECT_FALSE(tidyMainTrackGaps(p)); // nothing left to do
}

TEST(GapTidy, ShortGapRemovalLeavesOtherTracksAlone)
{
    PageState p = page({ clip("a", 0, 100), gapClip("g", 100, 1000), clip("b", 1100, 100) }, { clip("o", 1100, 50) });
    EXPECT_TRUE(p.tidyMainTrackGaps());
    EXPECT_EQ(mainOf(p), "a@0+100 b@100+100");
    EXPECT_EQ(overlayOf(p), "o@1100+50");
}

TEST(GapTidy, DropTrailingGap)
{
    PageState p = page({ gapClip("g", 200, 100), clip("a", 0, 200) });
    EXPECT_TRUE(p.dropTrailingMainTrackGap());
    EXPECT_EQ(mainOf(p), "a@0+200");
    EXPECT_FALSE(dropTrailingGap(p));

    PageState sortedOnly = page({ clip("b", 200, 100), gapClip("g", 100, 100), clip("a", 0, 100) });
    EXPECT_FALSE(dropTrailingGap(sortedOnly));
    EXPECT_EQ(mainOf(sortedOnly), "a@0+100 ~g@100+100 b@200+100");

    PageState noTracks;
    EXPECT_FALSE(dropTrailingGap(noTracks));
    PageState emptyMain = page({});
    EXPECT_FALSE(dropTrailingGap(emptyMain));
}

} // namespace
} // namespace kx
