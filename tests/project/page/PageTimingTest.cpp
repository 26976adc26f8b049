#include "PageFixture.h"

#include "project/page/Ripple.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using namespace kx::test;

TEST(PageTiming, ShiftTrackSlicesFrom)
{
    struct Case {
        const char* name;
        std::string track;
        std::int64_t from, delta;
        std::string main, overlay;
    };
    const std::vector<Case> cases {
        { "main by empty uuid", "", 100, 50, "a@0+100 b@150+100 m@100+100 ~g@250+10", "o@100+10" },
        { "main by its uuid", "main", 200, -20, "a@0+100 b@100+100 m@100+100 ~g@180+10", "o@100+10" },
        { "overlay track", "overlay", 0, 5, "a@0+100 b@100+100 m@100+100 ~g@200+10", "o@105+10" },
        { "unknown track", "nope", 0, 5, "a@0+100 b@100+100 m@100+100 ~g@200+10", "o@100+10" },
        { "nothing after from", "", 1000, 5, "a@0+100 b@100+100 m@100+100 ~g@200+10", "o@100+10" },
    };
    for (const Case& c : cases) {
        PageState p = page({ clip("a", 0, 100), clip("b", 100, 100, media_type::Photo),
                               clip("m", 100, 100, media_type::Mosaic), gapClip("g", 200, 10) },
            { clip("o", 100, 10) });
        p.shiftTrackSlicesFrom(c.track, c.from, c.delta);
        EXPECT_EQ(mainOf(p), c.main) << c.name;
        EXPECT_EQ(overlayOf(p), c.overlay) << c.name;

        PageState q = page({ clip("a", 0, 100), clip("b", 100, 100, media_type::Photo),
                               clip("m", 100, 100, media_type::Mosaic), gapClip("g", 200, 10) },
            { clip("o", 100, 10) });
        PageState::setSliceRange(q, c.track, c.from, c.delta);
        EXPECT_EQ(q, p) << c.name;
    }
    PageState none;
    none.shiftTrackSlicesFrom("", 0, 10); // no video track: nothing to do
    EXPECT_TRUE(none.videoTracks.empty());
}

// Main track 0..1000; the ripple point is 600.
PageState ripplePage()
{
    return page({ clip("a", 0, 1000) },
        { pinned(clip("oAfter", 700, 100)), clip("oFree", 700, 100), clip("oTail", 1200, 100),
            pinned(clip("pSpan", 400, 300, media_type::Photo)), pinned(clip("vSpan", 400, 300)),
            pinned(clip("magSpan", 500, 300, media_type::Magnifier)), pinned(clip("other", 700, 100, 1001)) },
        { pinnedItem(music("mAfter", 700, 100)), music("mFree", 700, 100), pinnedItem(music("mSpan", 500, 300)) },
        { pinnedItem(text("tAfter", 650, 700)), pinnedItem(text("tSpan", 550, 700)), text("tFree", 650, 700),
            text("tTail", 1000, 1100) });
}

TEST(PageTiming, ShiftPinnedItemsAfter)
{
    struct Case {
        const char* name;
        std::int64_t at, delta;
        std::string overlay, audio, texts;
    };
    const std::vector<Case> cases {
        { "insert 100 at 600", 600, 100,
            "oAfter@800+100 oFree@700+100 oTail@1300+100 pSpan@400+400 vSpan@400+300 magSpan@500+400 other@700+100",
            "mAfter@800+100 mFree@700+100 mSpan@500+300",
            "tAfter@750-800 tSpan@550-800 tFree@650-700 tTail@1100-1200" },
        // A removal never shrinks a spanning item below 1 us.
        { "remove 500 at 600", 600, -500,
            "oAfter@200+100 oFree@700+100 oTail@700+100 pSpan@400+1 vSpan@400+300 magSpan@500+1 other@700+100",
            "mAfter@200+100 mFree@700+100 mSpan@500+300", "tAfter@150-200 tSpan@550-551 tFree@650-700 tTail@500-600" },
        { "nothing at or after 5000", 5000, 100,
            "oAfter@700+100 oFree@700+100 oTail@1200+100 pSpan@400+300 vSpan@400+300 magSpan@500+300 other@700+100",
            "mAfter@700+100 mFree@700+100 mSpan@500+300",
            "tAfter@650-700 tSpan@550-700 tFree@650-700 tTail@1000-1100" },
    };
    for (const Case& c : cases) {
        PageState p = ripplePage();
        EXPECT_EQ(shiftPinnedItemsAfter(p, c.at, c.delta), 1000) << c.name;
        EXPECT_EQ(mainOf(p), "a@0+1000") << c.name;
        EXPECT_EQ(overlayOf(p), c.overlay) << c.name;
        EXPECT_EQ(audioOf(p), c.audio) << c.name;
        EXPECT_EQ(textsOf(p), c.texts) << c.name;

        PageState q = ripplePage();
        EXPECT_EQ(q.rippleItemsFrom(c.at, c.delta), 1000) << c.name;
        EXPECT_EQ(q, p) << c.name;
    }
}

TEST(PageTiming, ShiftPinnedItemsAfterWithEmptyMainTrackMovesPinnedOnly)
{
    PageState p = page({}, { pinned(clip("o", 100, 10)), clip("free", 100, 10) }, {}, { text("t", 100, 200) });
    EXPECT_EQ(shiftPinnedItemsAfter(p, 0, 50), 0);
    EXPECT_EQ(overlayOf(p), "o@150+10 free@100+10");
    EXPECT_EQ(textsOf(p), "t@100-200");
}

TEST(PageTiming, RippleMainTrackInsert)
{
    const PageState base = page({ clip("a", 0, 1000), clip("b", 1000, 500), clip("c", 1500, 500, media_type::Mosaic) },
        { pinned(clip("o", 1200, 100)), clip("u", 1200, 100) }, { pinnedItem(music("m", 1100, 100)) },
        { pinnedItem(text("t", 1100, 1300)) });

    PageState linked = base;
    rippleMainTrackInsert(linked, 1000, 200, true);
    EXPECT_EQ(mainOf(linked), "a@0+1000 b@1200+500 c@1500+500"); // effect windows keep their place
    EXPECT_EQ(overlayOf(linked), "o@1400+100 u@1200+100"); // u is neither pinned nor past the main end
    EXPECT_EQ(audioOf(linked), "m@1300+100");
    EXPECT_EQ(textsOf(linked), "t@1300-1500");

    PageState plain = base;
    plain.rippleFrom(1000, 200, false);
    EXPECT_EQ(mainOf(plain), "a@0+1000 b@1200+500 c@1500+500");
    EXPECT_EQ(overlayOf(plain), overlayOf(base));
    EXPECT_EQ(textsOf(plain), textsOf(base));

    PageState viaMember = base;
    viaMember.rippleFrom(1000, 200, true);
    EXPECT_EQ(viaMember, linked);

    PageState empty;
    rippleMainTrackInsert(empty, 0, 100, true); // no main track: nothing, no crash
    EXPECT_TRUE(empty.videoTracks.empty());
}

TEST(PageTiming, RippleMainTrackInsertMovesItemsPastTheOldEnd)
{
    PageState p = page({ clip("a", 0, 1000) }, { clip("late", 1000, 100) }, { music("m", 1200, 10) });
    p.rippleFrom(1000, 300, true);
    EXPECT_EQ(overlayOf(p), "late@1300+100");
    EXPECT_EQ(audioOf(p), "m@1500+10");
}

TEST(PageTiming, OverlaySpansSnapshot)
{
    PageState p = page({ clip("a", 0, 1000) }, { clip("o1", 0, 100), clip("o2", 500, 100), clip("o3", 900, 200) }, {},
        { text("t1", 100, 200), text("t2", 950, 980) });
    const auto spans = collectOverlaySpans(p, 100, 951);
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[0], (ItemSpan { "o2", 500, 100, false }));
    EXPECT_EQ(spans[1], (ItemSpan { "o3", 900, 200, false }));
    EXPECT_EQ(spans[2], (ItemSpan { "t1", 100, 100, true }));
    EXPECT_EQ(spans[3].uuid, "t2");

    const PageState before = p;
    shiftPinnedItemsAfter(p, 0, 0);
    p.videoTracks[1].items[1].startTimeUs = 42;
    p.videoTracks[1].items[2].displayDurationUs = 1;
    p.subtitleTracks[0].items[0].endTimeUs = 999;
    restoreOverlaySpans(p, spans);
    EXPECT_EQ(p, before);
    restoreOverlaySpans(p, { ItemSpan { "ghost", 1, 1, false } }); // unknown uuid: ignored
    EXPECT_EQ(p, before);
}

TEST(PageTiming, CutSecondariesAt)
{
    struct Case {
        const char* name;
        std::int64_t t;
        bool changed;
        std::string overlay, audio, texts;
    };
    const std::vector<Case> cases {
        { "below 1 does nothing", 0, false, "o1@0+100 o2@100+100 o3@250+10", "m1@0+150 m2@200+10",
            "t1@50-150 t2@200-210" },
        { "cut at 120", 120, true, "o1@0+100 o2@100+20", "m1@0+120", "t1@50-120" },
        { "cut at an item end changes nothing there", 150, true, "o1@0+100 o2@100+50", "m1@0+150", "t1@50-150" },
        { "cut past everything", 1000, false, "o1@0+100 o2@100+100 o3@250+10", "m1@0+150 m2@200+10",
            "t1@50-150 t2@200-210" },
    };
    for (const Case& c : cases) {
        PageState p = page({ clip("a", 0, 100) }, { clip("o1", 0, 100), clip("o2", 100, 100), clip("o3", 250, 10) },
            { music("m1", 0, 150), music("m2", 200, 10) }, { text("t1", 50, 150), text("t2", 200, 210) });
        EXPECT_EQ(p.cutSecondariesAt(c.t), c.changed) << c.name;
        EXPECT_EQ(mainOf(p), "a@0+100") << c.name << ": the main track is never cut";
        EXPECT_EQ(overlayOf(p), c.overlay) << c.name;
        EXPECT_EQ(audioOf(p), c.audio) << c.name;
        EXPECT_EQ(textsOf(p), c.texts) << c.name;
    }
    PageState p = page({}, { clip("o", 0, 100) });
    p.cutSecondariesAt(40);
    EXPECT_EQ(p.videoTracks[1].items[0].durationUsWithSpeed, 40);
}

TEST(PageTiming, ExtendMainTrackToCover)
{
    struct Case {
        const char* name;
        PageState page;
        std::int64_t threshold;
        int result;
        std::string main, overlay;
    };
    const std::vector<Case> cases {
        { "empty main track", page({}, { clip("o", 0, 100) }), 50, 0, "", "o@0+100" },
        { "zero-length main track", page({ clip("a", 0, 0) }, { clip("o", 0, 100) }), 50, 0, "a@0+0", "o@0+100" },
        { "no overrun", page({ clip("a", 0, 100) }, { clip("o", 0, 100) }), 50, 0, "a@0+100", "o@0+100" },
        { "small overrun is cut", page({ clip("a", 0, 100) }, { clip("o", 50, 80) }), 50, 1, "a@0+100", "o@50+50" },
        { "overrun at threshold extends", page({ clip("a", 0, 100) }, { clip("o", 50, 100) }), 50, 2,
            "a@0+100 new@100+50", "o@50+100" },
    };
    for (const Case& c : cases) {
        PageState p = c.page;
        EXPECT_EQ(p.extendMainTrackToCover("/blank.png", c.threshold), c.result) << c.name;
        EXPECT_EQ(mainOf(p), c.main) << c.name;
        EXPECT_EQ(overlayOf(p), c.overlay) << c.name;
    }
    PageState p = page({ clip("a", 0, 100) }, {}, { music("m", 0, 400) });
    ASSERT_EQ(p.extendMainTrackToCover("/blank.png", 10), 2);
    const VideoSlice& filler = p.videoTracks[0].items.back();
    EXPECT_FALSE(filler.isGap);
    EXPECT_EQ(filler.mediaInfo.type, media_type::Blank);
    EXPECT_EQ(filler.mediaInfo.imagePath, "/blank.png");
    EXPECT_EQ(filler.mediaInfo.durationUs, 300);
    EXPECT_EQ(filler.endUs, 300);
    EXPECT_EQ(filler.durationUsWithSpeed, 300);
}

TEST(PageTiming, FillMainTrackEndWithBlank)
{
    struct Case {
        std::int64_t end;
        bool appended;
        std::string main;
    };
    for (const Case& c : { Case { 149999, false, "a@0+100000" }, Case { 150000, true, "a@0+100000 new@100000+50000" },
             Case { 0, false, "a@0+100000" } }) {
        PageState p = page({ clip("a", 0, 100000) });
        EXPECT_EQ(p.fillMainTrackEndWithBlank(c.end, "/blank.png"), c.appended) << c.end;
        EXPECT_EQ(mainOf(p), c.main) << c.end;
    }
    PageState emptyMain = page({});
    EXPECT_TRUE(emptyMain.fillMainTrackEndWithBlank(60000, "/blank.png"));
    EXPECT_EQ(mainOf(emptyMain), "new@0+60000");
    PageState noTracks;
    EXPECT_FALSE(noTracks.fillMainTrackEndWithBlank(60000, "/blank.png"));
}

TEST(PageTiming, ApplyMainTrackLengthChange)
{
    using P = MainTrackPolicy;
    struct Case {
        const char* name;
        std::vector<VideoSlice> main; // slice 0 already has its new length
        int index;
        std::int64_t anchor, delta;
        P policy;
        std::string expected;
    };
    const std::vector<Case> cases {
        { "manual shrink widens the gap behind", { clip("a", 0, 800), gapClip("g", 1000, 500), clip("b", 1500, 1000) },
            0, 1000, -200, P::ProManual, "a@0+800 ~g@800+700 b@1500+1000" },
        { "manual shrink without a gap leaves a new one", { clip("a", 0, 800), clip("b", 1000, 1000) }, 0, 1000, -200,
            P::ProManual, "a@0+800 ~new@800+200 b@1000+1000" },
        { "manual shrink of the last slice just ends earlier", { clip("a", 0, 800) }, 0, 1000, -200, P::ProManual,
            "a@0+800" },
        { "manual shrink with only a gap behind closes up", { clip("a", 0, 800), gapClip("g", 1000, 500) }, 0, 1000,
            -200, P::ProManual, "a@0+800 ~g@800+500" },
        { "quick shrink pulls the rest", { clip("a", 0, 800), clip("b", 1000, 1000) }, 0, 1000, -200, P::Quick,
            "a@0+800 b@800+1000" },
        { "auto-ripple shrink pulls the rest", { clip("a", 0, 800), gapClip("g", 1000, 500), clip("b", 1500, 1000) }, 0,
            1000, -200, P::ProAutoRipple, "a@0+800 ~g@800+500 b@1300+1000" },
        { "growth eats into the gap", { clip("a", 0, 1300), gapClip("g", 1000, 500), clip("b", 1500, 1000) }, 0, 1000,
            300, P::ProAutoRipple, "a@0+1300 ~g@1300+200 b@1500+1000" },
        { "growth uses up the gap and pushes the rest",
            { clip("a", 0, 1700), gapClip("g", 1000, 500), clip("b", 1500, 1000) }, 0, 1000, 700, P::ProManual,
            "a@0+1700 b@1700+1000" },
        { "quick growth ignores the gap", { clip("a", 0, 1300), gapClip("g", 1000, 500), clip("b", 1500, 1000) }, 0,
            1000, 300, P::Quick, "a@0+1300 ~g@1300+500 b@1800+1000" },
        { "middle slice grows", { clip("a", 0, 1000), clip("b", 1000, 1500), clip("c", 2000, 100) }, 1, 2000, 500,
            P::Quick, "a@0+1000 b@1000+1500 c@2500+100" },
        { "delta 0 does nothing", { clip("a", 0, 800), clip("b", 1000, 1000) }, 0, 1000, 0, P::Quick,
            "a@0+800 b@1000+1000" },
        { "index out of range", { clip("a", 0, 800), clip("b", 1000, 1000) }, 2, 1000, -200, P::Quick,
            "a@0+800 b@1000+1000" },
        { "negative index", { clip("a", 0, 800), clip("b", 1000, 1000) }, -1, 1000, -200, P::Quick,
            "a@0+800 b@1000+1000" },
    };
    for (const Case& c : cases) {
        PageState p = page(c.main);
        p.applyMainTrackLengthChange(c.index, c.anchor, c.delta, c.policy, "/blank.png");
        EXPECT_EQ(mainOf(p), c.expected) << c.name;
    }
    PageState p = page({ clip("a", 0, 800), clip("b", 1000, 1000) });
    p.applyMainTrackLengthChange(0, 1000, -200, toInt(P::ProManual), "/blank.png");
    const VideoSlice& gap = p.videoTracks[0].items[1];
    EXPECT_TRUE(gap.isGap);
    EXPECT_EQ(gap.mediaInfo.imagePath, "/blank.png");
    EXPECT_EQ(gap.endUs, 200);
    EXPECT_EQ(gap.mediaInfo.durationUs, 200);
}

TEST(PageTiming, ResetFirstMainSliceTransition)
{
    int rechecks = 0;
    auto recheck = [&rechecks](PageState&) { ++rechecks; };

    PageState withCross = page({ withTransition(clip("a", 0, 100), 301), withTransition(clip("b", 100, 100)) });
    withCross.videoTracks[0].items[0].transition.scriptUUID = "matte";
    withCross.videoTracks[0].items[0].transition.intensity = 0.5f;
    EXPECT_TRUE(withCross.resetFirstMainSliceTransition(recheck));
    const TransitionModel& t = withCross.videoTracks[0].items[0].transition;
    EXPECT_TRUE(t.isNone());
    EXPECT_EQ(t.intervalUs, 0);
    EXPECT_TRUE(t.scriptUUID.empty());
    EXPECT_EQ(mainOf(withCross), "a@0+100 *b@100+100");
    EXPECT_EQ(rechecks, 1);

    // Already none with interval 0: nothing to reset, no re-check.
    EXPECT_FALSE(withCross.resetFirstMainSliceTransition(recheck));
    EXPECT_EQ(rechecks, 1);

    // Type none but a leftover interval still counts as a transition to clear.
    PageState leftover = page({ clip("a", 0, 100) });
    leftover.videoTracks[0].items[0].transition.intervalUs = 300;
    EXPECT_TRUE(leftover.resetFirstMainSliceTransition());
    EXPECT_EQ(leftover.videoTracks[0].items[0].transition.intervalUs, 0);

    PageState empty = page({});
    EXPECT_FALSE(empty.resetFirstMainSliceTransition(recheck));
    EXPECT_FALSE(PageState {}.resetFirstMainSliceTransition(recheck));
    EXPECT_EQ(rechecks, 1);
}

TEST(PageTiming, ResetFirstMainSliceTransitionFitsTheCrossesItself)
{
    // b is too short for its 800 ms Black cross: the junction allows min(1000000, 300000).
    PageState p = page({ withTransition(clip("a", 0, 1000000), 3),
        withTransition(clip("b", 1000000, 300000), 1, 800000), clip("c", 1300000, 600000) });
    EXPECT_TRUE(p.resetFirstMainSliceTransition());
    EXPECT_TRUE(p.videoTracks[0].items[0].transition.isNone());
    EXPECT_EQ(p.videoTracks[0].items[1].transition.intervalUs, 300000);

    // Nothing reset: the crosses are left as they are.
    PageState untouched = page({ clip("a", 0, 1000000), withTransition(clip("b", 1000000, 300000), 1, 800000) });
    EXPECT_FALSE(untouched.resetFirstMainSliceTransition());
    EXPECT_EQ(untouched.videoTracks[0].items[1].transition.intervalUs, 800000);
}

TEST(PageTiming, FitMainTrackCrosses)
{
    struct Case {
        const char* name;
        std::int32_t type;
        std::int64_t interval, leftUs, rightUs;
        std::int32_t expectedType;
        std::int64_t expectedInterval;
        bool changed;
    };
    const std::vector<Case> cases {
        { "fits", 1, 800000, 1000000, 1000000, 1, 800000, false },
        { "too long: clamped to the shorter slice", 1, 800000, 1000000, 600000, 1, 600000, true },
        { "overlapping family halves both slices", 3, 800000, 1000000, 1000000, 3, 500000, true },
        { "matte halves both slices", 301, 800000, 600000, 2000000, 301, 300000, true },
        { "limit below the shortest transition: removed", 3, 800000, 1000000, 300000, 1000, 0, true },
        { "exactly the shortest transition stays", 1, 800000, 200000, 1000000, 1, 200000, true },
        { "no family: left alone", 210, 800000, 100000, 100000, 210, 800000, false },
        { "none: left alone", 1000, 800000, 100000, 100000, 1000, 800000, false },
        { "zero interval: left alone", 1, 0, 100000, 100000, 1, 0, false },
    };
    for (const Case& c : cases) {
        PageState p = page({ clip("a", 0, c.leftUs), clip("b", c.leftUs, c.rightUs) });
        TransitionModel& t = p.videoTracks[0].items[1].transition;
        t.type = static_cast<TransitionType>(c.type);
        t.intervalUs = c.interval;
        t.scriptUUID = "script";
        EXPECT_EQ(p.fitMainTrackCrosses(), c.changed) << c.name;
        EXPECT_EQ(toInt(t.type), c.expectedType) << c.name;
        EXPECT_EQ(t.intervalUs, c.expectedInterval) << c.name;
        EXPECT_EQ(t.scriptUUID.empty(), c.expectedType == 1000 && c.changed) << c.name;
    }

    // The first slice's record leads in from nothing and is not a cross.
    PageState first = page({ withTransition(clip("a", 0, 100000), 1, 800000), clip("b", 100000, 100000) });
    EXPECT_FALSE(first.fitMainTrackCrosses());
    EXPECT_EQ(first.videoTracks[0].items[0].transition.intervalUs, 800000);
    // Crosses on overlay tracks are not the main track's business.
    PageState overlay = page(
        { clip("a", 0, 100000) }, { clip("o1", 0, 100000), withTransition(clip("o2", 100000, 100000), 1, 800000) });
    EXPECT_FALSE(overlay.fitMainTrackCrosses());
    EXPECT_FALSE(PageState {}.fitMainTrackCrosses());
}

} // namespace
} // namespace kx
