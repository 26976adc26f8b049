// Slot times of an atlas: dense spacing, the keyframe index checks, seek targets, landing checks
// and the decoded-anchor clamp.
#include "core/atlas/AtlasAnchors.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using namespace kx::atlas;
using Response = kx::MediaSourceReader::ThumbnailResponse;

TEST(AtlasDenseAnchors, CoverTheDurationInSteps)
{
    const auto ten = selectDenseAnchors(10000000, 1000000, "p");
    ASSERT_EQ(ten.size(), 10u);
    EXPECT_EQ(ten.front(), 0);
    EXPECT_EQ(ten.back(), 9000000);
    const auto ceilCase = selectDenseAnchors(10000000, 3333333, "p");
    EXPECT_EQ(ceilCase, (std::vector<std::int64_t> { 0, 3333333, 6666666, 9999999 }));
    EXPECT_EQ(selectDenseAnchors(1, 1000000, "p").size(), 1u);
}

TEST(AtlasDenseAnchors, NothingForNonPositiveInputs)
{
    kx::test::LogCapture log;
    EXPECT_TRUE(selectDenseAnchors(0, 1000000, "p").empty());
    EXPECT_TRUE(selectDenseAnchors(1000000, 0, "p").empty());
    EXPECT_EQ(log.count("zero anchors for 'p'"), 2);
}

TEST(AtlasDenseAnchors, CapAtTheMaximumSlotCount)
{
    kx::test::LogCapture log;
    const auto anchors = selectDenseAnchors(65536LL * 1000000, 1000000, "long.mp4");
    ASSERT_EQ(anchors.size(), 65535u);
    EXPECT_EQ(anchors.back(), 65534LL * 1000000);
    EXPECT_TRUE(log.contains("implies 65536 anchors, capped to 65535 (kAtlasMaxAnchors). Atlas covers only the first "
                             "65535 seconds of 'long.mp4'."));
}

TEST(AtlasMedianDelta, IsTheUpperMedianOfPositiveSteps)
{
    EXPECT_EQ(medianDeltaUs({}), 0);
    EXPECT_EQ(medianDeltaUs({ 5 }), 0);
    EXPECT_EQ(medianDeltaUs({ 0, 0, 0 }), 0);
    EXPECT_EQ(medianDeltaUs({ 0, 1000, 3000 }), 2000); // steps 1000, 2000: upper median
    EXPECT_EQ(medianDeltaUs({ 0, 1000, 1000, 4000, 5000 }), 1000); // steps 1000, 3000, 1000
}

struct IndexCase {
    const char* name;
    std::vector<std::int64_t> keyframes;
    std::int64_t durationUs;
    std::size_t usable; // entries kept; 0 = not usable
    const char* message;
};

class AtlasKeyframeIndex : public ::testing::TestWithParam<IndexCase> { };

TEST_P(AtlasKeyframeIndex, IsTrimmedAndChecked)
{
    kx::test::LogCapture log;
    const auto index = usableKeyframeIndex(GetParam().keyframes, GetParam().durationUs, "f.mp4");
    EXPECT_EQ(index.timestamps.size(), GetParam().usable);
    if (*GetParam().message) {
        EXPECT_TRUE(log.contains(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AtlasKeyframeIndex,
    ::testing::Values(
        IndexCase { "OneEntry", { 0 }, 10000000, 0, "keyframe index has 1 entries -- falling back to dense" },
        IndexCase {
            "AllAfterTheEnd", { 10000000, 12000000 }, 10000000, 0, "had 0 keyframes inside [0, durationUs=10000000)" },
        IndexCase { "TrimmedTail", { 0, 2000000, 4000000, 10000000 }, 10000000, 3, "" },
        IndexCase {
            "MedianTooSmall", { 0, 500, 1000 }, 10000000, 0, "sparse median delta 500 us out of [1000, 60000000]" },
        IndexCase { "MedianTooLarge", { 0, 70000000 }, 100000000, 0, "sparse median delta 70000000 us" },
        IndexCase { "Usable", { 0, 1000000, 2000000 }, 3000000, 3, "" }),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.name); });

TEST(AtlasKeyframeIndex, IsTruncatedToTheSlotCap)
{
    std::vector<std::int64_t> kf(70000);
    for (std::size_t i = 0; i < kf.size(); ++i) {
        kf[i] = static_cast<std::int64_t>(i) * 10000;
    }
    kx::test::LogCapture log;
    const auto index = usableKeyframeIndex(kf, 800000000, "f");
    EXPECT_EQ(index.timestamps.size(), 65535u);
    EXPECT_EQ(index.medianDeltaUs, 10000);
    EXPECT_TRUE(log.contains("produced 70000 keyframes, truncating to 65535"));
}

TEST(AtlasGapPolicy, SeekTargetsAimHalfWayToTheNextKeyframe)
{
    KeyframeIndex index { { 0, 1000000, 2000000 }, 1000000 };
    const GapPolicy p = keyframeGapPolicy(index, 3000000, 30, 320, 240, "f");
    ASSERT_FALSE(p.useDense);
    EXPECT_EQ(p.anchors, index.timestamps);
    EXPECT_EQ(p.seekTargets, (std::vector<std::int64_t> { 500000, 1500000, 2500000 }));
    EXPECT_EQ(p.effectiveAnchorUs, 1000000);
    // The last target never reaches the end of the source.
    const GapPolicy q
        = keyframeGapPolicy(KeyframeIndex { { 0, 1000000, 2000000 }, 1000000 }, 2200000, 30, 320, 240, "f");
    EXPECT_EQ(q.seekTargets.back(), 2199999);
}

TEST(AtlasGapPolicy, WideGapsGoDenseUnlessDenseDecodingIsTooCostly)
{
    KeyframeIndex index;
    for (std::int64_t t = 0; t < 60000000; t += 2000000) {
        index.timestamps.push_back(t);
    }
    index.medianDeltaUs = 2000000;
    kx::test::LogCapture log;
    EXPECT_TRUE(keyframeGapPolicy(index, 60000000, 30, 1920, 1080, "hd").useDense); // about 3.7e9
    EXPECT_TRUE(
        log.contains("keyframe gaps of 'hd' exceed 1500000 us (durationUs=60000000 keyframes=30) -- using dense"));
    const GapPolicy big = keyframeGapPolicy(index, 60000000, 60, 7680, 4320, "8k"); // about 1.2e11
    EXPECT_FALSE(big.useDense);
    EXPECT_EQ(big.anchors.size(), 30u);
    EXPECT_TRUE(log.contains("but dense decode is too costly (7680x4320 durationUs=60000000)"));
    // Unknown frame rate counts as 30.
    EXPECT_TRUE(keyframeGapPolicy(index, 60000000, 0, 1920, 1080, "hd").useDense);
}

Response landed(bool ok, std::int64_t pts)
{
    Response r;
    r.ok = ok;
    r.ptsUs = pts;
    return r;
}

TEST(AtlasLanding, ProbesAreSpreadAcrossTheIndex)
{
    EXPECT_TRUE(landingProbeIndices(0).empty());
    EXPECT_EQ(landingProbeIndices(1), (std::vector<std::size_t> { 0 }));
    EXPECT_EQ(landingProbeIndices(3), (std::vector<std::size_t> { 0, 1, 2 }));
    EXPECT_EQ(landingProbeIndices(100), (std::vector<std::size_t> { 0, 14, 28, 42, 56, 70, 84, 99 }));
}

TEST(AtlasLanding, ToleranceIsOneHundredMilliseconds)
{
    GapPolicy p;
    p.anchors = { 1000000 };
    p.seekTargets = { 1500000 };
    kx::test::LogCapture log;
    EXPECT_TRUE(landingsMatchIndex(p, { 0 }, { landed(true, 900000) }, "f"));
    EXPECT_FALSE(landingsMatchIndex(p, { 0 }, { landed(true, 899999) }, "f"));
    EXPECT_TRUE(log.contains("does not match seek landings (anchor[0]=1000000 us, got=899999 us, ok=true)"));
    EXPECT_TRUE(landingsMatchIndex(p, { 0 }, { landed(true, 1600000) }, "f"));
    EXPECT_FALSE(landingsMatchIndex(p, { 0 }, { landed(true, 1600001) }, "f"));
    EXPECT_FALSE(landingsMatchIndex(p, { 0 }, { landed(false, 1000000) }, "f"));
    EXPECT_TRUE(landingsMatchIndex(p, { 0 }, {}, "f"));
}

TEST(AtlasDecodedAnchors, ReplaceIndexTimesAndNeverDecrease)
{
    std::vector<std::int64_t> anchors { 0, 1000000, 2000000, 3000000 };
    std::vector<Response> responses { landed(true, 40000), landed(true, 1040000), landed(false, 0),
        landed(true, 900000) };
    kx::test::LogCapture log;
    applyDecodedAnchors(anchors, responses, "f");
    EXPECT_EQ(anchors, (std::vector<std::int64_t> { 40000, 1040000, 2000000, 2000000 }));
    EXPECT_EQ(log.count("precedes anchor"), 1);
    EXPECT_TRUE(log.contains("decoded anchor 3 (900000 us) precedes anchor 2 (2000000 us) for 'f' -- clamped"));

    // A missing response keeps its index time without a warning, even when that is smaller.
    std::vector<std::int64_t> b { 0, 1000000 };
    kx::test::LogCapture quiet;
    applyDecodedAnchors(b, { landed(true, 1500000) }, "f");
    EXPECT_EQ(b, (std::vector<std::int64_t> { 1500000, 1500000 }));
    EXPECT_FALSE(quiet.contains("precedes"));
}

TEST(AtlasDecodedAnchors, CoarseWhenTheyLeaveWideGaps)
{
    kx::test::LogCapture log;
    EXPECT_FALSE(decodedAnchorsTooCoarse({ 0, 1000000, 2000000 }, 3000000, "f"));
    EXPECT_TRUE(decodedAnchorsTooCoarse({ 0, 1600001 }, 3000000, "f"));
    EXPECT_TRUE(log.contains("leave a gap above 1500000 us (durationUs=3000000) -- keeping a coarse atlas"));
}

} // namespace
