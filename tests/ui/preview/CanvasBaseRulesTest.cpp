// The canvas base pass's decisions: which held picture stays up, when the layout needs a plate,
// the crop in the drawn orientation and how far ahead mattes are requested.
#include "ui/preview/renderer/CanvasBaseRules.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TEST(CanvasBaseRules, HeldSlotPictureStaysUpWhileCloseOrWhileTheNextClipDecodes)
{
    struct Case {
        const char* name;
        BaseSlotState slot;
        std::int32_t layerQuarterTurns;
        BaseFrameChoice expected;
    };
    const std::int64_t want = 10'000'000;
    const Case cases[] = {
        { "same path 2 s away", { true, want + 2'000'000, true, 0 }, 0, BaseFrameChoice::SlotFrame },
        { "same path 2 s + 1 us away, still decoded", { true, want - 2'000'001, true, 3 }, 1,
            BaseFrameChoice::SlotFrame },
        { "same path 2 s + 1 us away, nothing decoded", { true, want - 2'000'001, false, 0 }, 0,
            BaseFrameChoice::Black },
        { "same path, no recorded time", { true, std::nullopt, false, 0 }, 0, BaseFrameChoice::SlotFrame },
        { "previous clip, same orientation", { false, want, true, 1 }, 1, BaseFrameChoice::SlotFrame },
        { "previous clip, other orientation", { false, want, true, 1 }, 0, BaseFrameChoice::Black },
        { "empty slot", { false, std::nullopt, false, 0 }, 0, BaseFrameChoice::Black },
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseBaseFallbackFrame(c.slot, want, c.layerQuarterTurns), c.expected) << c.name;
}

TEST(CanvasBaseRules, LayoutIdentityIsExactOnTheTransformAndTolerantOnTheCrop)
{
    SliceTransform t;
    CropRectF crop;
    EXPECT_TRUE(isBaseLayoutIdentity(t, crop, 0));
    crop.left = 0.0005;
    crop.bottom = 0.9995;
    EXPECT_TRUE(isBaseLayoutIdentity(t, crop, 0));
    crop.left = 0.0006;
    EXPECT_FALSE(isBaseLayoutIdentity(t, crop, 0));
    crop = {};
    EXPECT_FALSE(isBaseLayoutIdentity(t, crop, 1));
    t.posXNorm = 0.5000001;
    EXPECT_FALSE(isBaseLayoutIdentity(t, crop, 0));
    t = {};
    t.scaleY = 1.01;
    EXPECT_FALSE(isBaseLayoutIdentity(t, crop, 0));
}

TEST(CanvasBaseRules, CropFollowsTheQuarterTurns)
{
    const CropRectF c { 0.1, 0.2, 0.7, 0.9, 0.0 };
    struct Case {
        std::int32_t q;
        std::array<float, 4> expected;
    };
    for (const Case& k : { Case { 0, { 0.1f, 0.2f, 0.7f, 0.9f } }, Case { 2, { 0.1f, 0.2f, 0.7f, 0.9f } },
             Case { 1, { 0.2f, 0.3f, 0.9f, 0.9f } }, Case { 5, { 0.2f, 0.3f, 0.9f, 0.9f } },
             Case { 3, { 0.1f, 0.1f, 0.8f, 0.7f } }, Case { -1, { 0.1f, 0.1f, 0.8f, 0.7f } } }) {
        const std::array<float, 4> got = cropForQuarterTurns(c, k.q);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[static_cast<std::size_t>(i)], k.expected[static_cast<std::size_t>(i)], 1e-6)
                << "q=" << k.q << " i=" << i;
    }
}

TEST(CanvasBaseRules, ReverseTimingMirrorsTheFrameGrid)
{
    // 30 frames at 30 fps, 33,333 us each.
    EXPECT_EQ(reverseMappedTimeUs(0, 30, 30, 33'333), 29 * 33'333);
    EXPECT_EQ(reverseMappedTimeUs(-5, 30, 30, 33'333), 0);
    EXPECT_EQ(reverseMappedTimeUs(1'000'000, 30, 30, 33'333), 0); // past the end clamps to frame 0
    EXPECT_EQ(reverseMappedTimeUs(500'000, 30, 30, 33'333), 14 * 33'333);
    EXPECT_EQ(reverseMappedTimeUs(123, 0, 30, 33'333), 123); // no reverse timing
}

TEST(CanvasBaseRules, MatteLookAheadIsWholeFrameIntervalsOfAtLeastSixtyMs)
{
    struct Case {
        std::int64_t interval;
        bool reverse;
        std::int64_t expected;
    };
    const std::int64_t m = 1'000'000;
    const std::int64_t last = 5'000'000;
    for (const Case& k : { Case { 33'333, false, m + 66'666 }, Case { 60'000, false, m + 60'000 }, Case { 0, false, m },
             Case { 60'001, false, m }, Case { 33'333, true, m - 66'666 } })
        EXPECT_EQ(matteLookAheadUs(m, last, k.interval, k.reverse), k.expected) << k.interval;
    EXPECT_EQ(matteLookAheadUs(4'990'000, last, 40'000, false), last); // bounded by the last matte time
    EXPECT_EQ(matteLookAheadUs(10'000, last, 40'000, true), 0);
}

} // namespace
} // namespace kx::test
