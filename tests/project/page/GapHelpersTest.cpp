// The main-track gap helpers: lookups with their 1000 us tolerance, taking from and giving back
// to gaps, removing and making gaps, and transition preview windows.
#include "support/ProjectBuilder.h"

#include "project/model/PageState.h"
#include "project/page/GapHelpers.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::kSecond;
using test::makeBlankSlice;
using test::makeVideoSlice;

// v0 [0,1 s) gap [1 s,2 s) v1 [2 s,3 s) gap2 [3 s,3.5 s) v2 [3.5 s,4.5 s)
std::vector<VideoSlice> track()
{
    return { makeVideoSlice("v0", 0, kSecond), makeBlankSlice("gap", kSecond, kSecond, true),
        makeVideoSlice("v1", 2 * kSecond, kSecond), makeBlankSlice("gap2", 3 * kSecond, 500000, true),
        makeVideoSlice("v2", 3500000, kSecond) };
}

std::vector<std::int64_t> startsOf(const std::vector<VideoSlice>& slices)
{
    std::vector<std::int64_t> out;
    for (const VideoSlice& s : slices)
        out.push_back(s.startTimeUs);
    return out;
}

TEST(GapHelpers, LookupsAndTheirTolerance)
{
    const auto s = track();
    struct Case {
        std::int64_t t;
        int at;
        int near;
        bool startAfterClip;
    };
    const Case cases[] = {
        { 999999, -1, 1, true }, // 1 us before the gap: near it, not in it
        { 999000, -1, 1, true }, // exactly the tolerance before its start
        { 998999, -1, -1, false },
        { kSecond, 1, 1, true },
        { 1998999, 1, 1, false },
        { 1999000, 1, -1, false }, // within 1000 us of its end: no longer near it
        { 2 * kSecond, -1, -1, false }, // a gap's end is not inside it
        { 3 * kSecond + 1000, 3, 3, true },
        { -5, -1, -1, false },
        { 2999000, -1, 3, true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gapIndexAt(s, c.t), c.at) << c.t;
        EXPECT_EQ(gapIndexNear(s, c.t), c.near) << c.t;
        EXPECT_EQ(isGapStartAfterClip(s, c.t), c.startAfterClip) << c.t;
    }

    auto withBlank = s;
    withBlank.push_back(makeBlankSlice("blank", 4500000, kSecond, false));
    EXPECT_TRUE(isTrailingBlank(withBlank, 5));
    EXPECT_FALSE(isTrailingBlank(withBlank, 3));
    EXPECT_EQ(gapOrTrailingBlankAt(withBlank, 5 * kSecond), 5);
    EXPECT_EQ(gapOrTrailingBlankAt(withBlank, 1500000), 1);
    EXPECT_EQ(gapOrTrailingBlankAt(s, 5 * kSecond), -1);
}

TEST(GapHelpers, FitIntoGapOnlyCutsInManualProMode)
{
    auto s = track();
    s.push_back(makeBlankSlice("blank", 4500000, kSecond, false));
    struct Case {
        int gap;
        std::int64_t start;
        std::int64_t length;
        int mode;
        bool tooShort;
        std::int64_t out;
    };
    const Case cases[] = {
        { 1, kSecond, 3 * kSecond, 0, false, 3 * kSecond }, { 1, kSecond, 3 * kSecond, 1, false, 3 * kSecond },
        { 1, kSecond, 3 * kSecond, 2, false, kSecond }, { 1, kSecond, 500000, 2, false, 500000 },
        { 1, 1950001, kSecond, 2, true, 49999 },
        { 1, 1950000, kSecond, 2, false, 50000 }, // the 50 ms floor itself is room enough
        { 5, 4500000, 9 * kSecond, 2, false, 9 * kSecond }, // a trailing blank never cuts
    };
    for (const Case& c : cases) {
        const GapFit fit = fitIntoGap(s, c.gap, c.start, c.length, c.mode);
        EXPECT_EQ(fit.tooShort, c.tooShort) << c.start << " mode " << c.mode;
        EXPECT_EQ(fit.lengthUs, c.out) << c.start << " mode " << c.mode;
    }
}

TEST(GapHelpers, MainInsertionGap)
{
    const auto s = track();
    const GapInsertion atEnd = mainInsertionGap(s, 2 * kSecond + 500, 300000);
    EXPECT_EQ(atEnd.index, 1);
    EXPECT_EQ(atEnd.startUs, 1700500);
    const GapInsertion longer = mainInsertionGap(s, 2 * kSecond, 5 * kSecond);
    EXPECT_EQ(longer.startUs, kSecond);
    const GapInsertion atStart = mainInsertionGap(s, 3 * kSecond - 800, 100);
    EXPECT_EQ(atStart.index, 3);
    EXPECT_EQ(atStart.startUs, 3 * kSecond - 800);
    EXPECT_EQ(mainInsertionGap(s, 500000, 100).index, -1);
}

TEST(GapHelpers, TakeFromGap)
{
    {
        // More than the rest of the gap: only the rest is taken; from its start the gap goes.
        auto s = track();
        EXPECT_EQ(takeFromGap(s, 1, kSecond, 5 * kSecond, "/blank.png"), kSecond);
        EXPECT_EQ(startsOf(s), (std::vector<std::int64_t> { 0, kSecond, 2 * kSecond, 2500000 }));
        EXPECT_EQ(s[1].uuid, "v1");
    }
    {
        // From the gap's start, less than all of it: the gap starts later and is shorter.
        auto s = track();
        EXPECT_EQ(takeFromGap(s, 1, kSecond, 400000, "/blank.png"), 400000);
        EXPECT_EQ(s[1].uuid, "gap");
        EXPECT_EQ(s[1].startTimeUs, kSecond);
        EXPECT_EQ(s[1].displayDurationUs, 600000);
        EXPECT_EQ(s[2].startTimeUs, 1600000);
    }
    {
        // From the middle: the head stays, the tail is appended as a new gap at the list's end.
        auto s = track();
        EXPECT_EQ(takeFromGap(s, 1, 1200000, 300000, "/blank.png"), 300000);
        ASSERT_EQ(s.size(), 6u);
        EXPECT_EQ(s[1].displayDurationUs, 200000);
        EXPECT_TRUE(s[5].isGap);
        EXPECT_EQ(s[5].startTimeUs, 1200000);
        EXPECT_EQ(s[5].displayDurationUs, 500000);
        EXPECT_EQ(s[5].mediaInfo.imagePath, "/blank.png");
        EXPECT_EQ(s[2].startTimeUs, 1700000);
        EXPECT_EQ(s[4].startTimeUs, 3200000);
    }
}

TEST(GapHelpers, AbsorbIntoFollowingGap)
{
    {
        // A block inserted right before the gap: the gap shrinks, nothing behind it moves twice.
        auto s = track();
        std::int64_t gapEnd = 0;
        EXPECT_EQ(absorbIntoFollowingGap(s, 600000, 400000, &gapEnd), 400000);
        EXPECT_EQ(gapEnd, 2 * kSecond);
        EXPECT_EQ(s[1].displayDurationUs, 600000);
        EXPECT_EQ(s[2].startTimeUs, 1600000);
    }
    {
        // The slice after the block is no gap: the gap right behind that slice is used, and
        // used up it goes.
        auto s = track();
        EXPECT_EQ(absorbIntoFollowingGap(s, kSecond, kSecond, nullptr), 500000);
        EXPECT_EQ(s.size(), 4u);
        EXPECT_EQ(s[3].uuid, "v2");
        EXPECT_EQ(s[3].startTimeUs, 3 * kSecond);
    }
    auto s = track();
    EXPECT_EQ(absorbIntoFollowingGap(s, 4500000, 100, nullptr), 0); // nothing starts at the block's end
}

TEST(GapHelpers, RemoveAndMakeGaps)
{
    PageState page;
    page.videoTracks.resize(1);
    page.videoTracks[0].uuid = "main";
    page.videoTracks[0].items = track();
    EXPECT_EQ(removeGapSlice(page, "v1", true), 0); // not a gap
    EXPECT_EQ(removeGapSlice(page, "gap", false), kSecond);
    EXPECT_EQ(startsOf(page.videoTracks[0].items), (std::vector<std::int64_t> { 0, kSecond, 2 * kSecond, 2500000 }));

    EXPECT_EQ(turnSliceIntoGap(page, "v1", "/blank.png"), 1);
    EXPECT_TRUE(page.videoTracks[0].items[1].isGap);
    EXPECT_EQ(page.videoTracks[0].items[1].startTimeUs, kSecond);
    EXPECT_EQ(page.videoTracks[0].items[1].displayDurationUs, kSecond);
    EXPECT_EQ(turnSliceIntoGap(page, "v2", "/blank.png"), 2);
    EXPECT_EQ(page.videoTracks[0].items.size(), 3u);
    EXPECT_EQ(turnSliceIntoGap(page, "zz", "/blank.png"), 0);
}

TEST(GapHelpers, TransitionPreviewRange)
{
    PageState page;
    page.videoTracks.resize(1);
    page.videoTracks[0].items = { makeVideoSlice("a", 0, 2 * kSecond), makeVideoSlice("b", 2 * kSecond, 2 * kSecond) };
    struct Case {
        int kind;
        std::string uuid;
        std::int64_t span;
        std::int64_t margin;
        bool ok;
        std::int64_t start;
        std::int64_t end;
        std::int64_t anchor;
    };
    const Case cases[] = {
        { 0, "b", 500001, kTransitionPreviewMarginUs, true, 1350000, 2650000, 2 * kSecond },
        { 1, "", 500000, 400000, true, 0, 900000, 0 },
        { 2, "", 500000, 400000, true, 3100000, 4 * kSecond - 1, 4 * kSecond },
        { 2, "", 500000, 9 * kSecond, true, 0, 4 * kSecond - 1, 4 * kSecond }, // margin longer than the track
        { 0, "zz", 500000, 400000, false, 0, 0, 0 },
        { 0, "", 500000, 400000, false, 0, 0, 0 },
        { 3, "b", 500000, 400000, false, 0, 0, 0 },
        { 0, "b", 0, -1, false, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        const PreviewRange r = transitionPreviewRange(page, c.kind, c.uuid, c.span, c.margin);
        EXPECT_EQ(r.ok, c.ok) << c.kind << " " << c.uuid;
        EXPECT_EQ(r.startUs, c.start) << c.kind << " " << c.uuid;
        EXPECT_EQ(r.endUs, c.end) << c.kind << " " << c.uuid;
        EXPECT_EQ(r.anchorUs, c.anchor) << c.kind << " " << c.uuid;
    }
    EXPECT_FALSE(transitionPreviewRange(PageState {}, 2, "", 500000, 400000).ok);
}

} // namespace
} // namespace kx
