// The per-slot decisions of the preview frame provider: recent frames, the invalidation rules of
// a new request, play strides, reader instances and the decode-pass windows.
#include "core/preview/PreviewSlotRules.h"
#include "FakeMediaSourceCache.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

constexpr std::int32_t kPlay = static_cast<std::int32_t>(PreviewIntent::Play);
constexpr std::int32_t kScrub = static_cast<std::int32_t>(PreviewIntent::Scrub);

RingEntry entryAt(const std::string& path, std::int64_t us, bool interactiveSized = false)
{
    return RingEntry { std::make_shared<const VideoFrameYuv420>(test::FakeMediaSourceCache::makeFrame(8, 8, us)), path,
        us, interactiveSized };
}

VideoFrameRequest request(std::uint64_t slot, const std::string& path, std::int64_t us, std::int32_t intent)
{
    VideoFrameRequest r;
    r.slotIdx = slot;
    r.path = path;
    r.sourceUs = us;
    r.intent = intent;
    return r;
}

std::vector<std::int64_t> ringTimes(const PreviewSlot& slot)
{
    std::vector<std::int64_t> out;
    for (const RingEntry& e : slot.ring)
        out.push_back(e.ptsUs);
    return out;
}

TEST(RecentFrames, BucketsRoundToTheNearest60HzFrame)
{
    EXPECT_EQ(recentFrameBucket(0), 0);
    EXPECT_EQ(recentFrameBucket(8332), 0);
    EXPECT_EQ(recentFrameBucket(8333), 1);
    EXPECT_EQ(recentFrameBucket(-8332), 0);
    EXPECT_EQ(recentFrameBucket(-8333), -1);
    EXPECT_EQ(recentFrameBucket(33333), 2);
}

TEST(RecentFrames, KeepsThe32MostRecentlyUsedKeys)
{
    PreviewSlot slot;
    for (int i = 0; i < 32; ++i)
        rememberRecentFrame(slot, entryAt("a", i * 16666));
    RingEntry out;
    // A lookup refreshes key 0, so the 33rd key pushes out key 1.
    ASSERT_TRUE(lookupRecentFrame(&slot, "a", 0, &out, false));
    rememberRecentFrame(slot, entryAt("a", 32 * 16666));
    EXPECT_EQ(slot.recentFrames.size(), 32u);
    EXPECT_TRUE(lookupRecentFrame(&slot, "a", 0, &out, false));
    EXPECT_FALSE(lookupRecentFrame(&slot, "a", 16666, &out, false));
    EXPECT_FALSE(lookupRecentFrame(&slot, "b", 0, &out, false));
    EXPECT_FALSE(lookupRecentFrame(nullptr, "a", 0, &out, false));
}

TEST(RecentFrames, InteractiveSizedFramesOnlyWhenAllowed)
{
    PreviewSlot slot;
    rememberRecentFrame(slot, entryAt("a", 100000, true));
    RingEntry out;
    EXPECT_FALSE(lookupRecentFrame(&slot, "a", 100000, &out, false));
    EXPECT_TRUE(lookupRecentFrame(&slot, "a", 100000, &out, true));
    EXPECT_TRUE(out.interactiveSized);
}

class RequestInvalidation : public ::testing::Test {
protected:
    void fill(const std::vector<std::int64_t>& times, std::int32_t lastIntent)
    {
        for (std::int64_t t : times)
            slot.ring.push_back(entryAt("a", t));
        slot.lastPushedPath = "a";
        slot.lastPushedUs = times.back();
        slot.lastIntent = lastIntent;
    }

    PreviewSlot slot;
};

TEST_F(RequestInvalidation, PlayAfterScrubKeepsFramesNearTheNewTime)
{
    fill({ 900000, 1000000, 1100000, 1300000, 1500000 }, kScrub);
    EXPECT_TRUE(applyRequestInvalidation(slot, request(0, "a", 1000000, kPlay), false));
    // Kept: 50 ms before to 200 ms after the new time.
    EXPECT_EQ(ringTimes(slot), (std::vector<std::int64_t> { 1000000, 1100000 }));
    EXPECT_EQ(slot.generation, 1u);
    EXPECT_EQ(slot.lastPushedUs, INT64_MIN);
    EXPECT_TRUE(slot.lastPushedPath.empty());
}

TEST_F(RequestInvalidation, PlayStartPutsBackTheNewestFrameWhenNothingIsLeft)
{
    fill({ 100000, 500000 }, kScrub);
    applyRequestInvalidation(slot, request(0, "a", 2000000, kPlay), false);
    EXPECT_EQ(ringTimes(slot), (std::vector<std::int64_t> { 500000 }));

    PreviewSlot later;
    later.ring.push_back(entryAt("a", 900000));
    later.lastPushedPath = "a";
    later.lastIntent = kScrub;
    applyRequestInvalidation(later, request(0, "a", 699999, kPlay), false);
    EXPECT_TRUE(later.ring.empty()); // 200001 us after the new time: not put back
}

TEST_F(RequestInvalidation, PlayToPlayInvalidatesOnlyOnAJumpBackOfMoreThan100Ms)
{
    fill({ 1000000 }, kPlay);
    slot.lastRequestUs = 1000000;
    slot.lastRequestPath = "a";
    EXPECT_FALSE(applyRequestInvalidation(slot, request(0, "a", 900000, kPlay), false));
    EXPECT_EQ(slot.ring.size(), 1u);
    EXPECT_TRUE(applyRequestInvalidation(slot, request(0, "a", 899999, kPlay), false));
}

TEST_F(RequestInvalidation, ChangedPathEmptiesTheRing)
{
    fill({ 1000000, 1033333 }, kPlay);
    EXPECT_TRUE(applyRequestInvalidation(slot, request(0, "b", 1000000, kPlay), false));
    EXPECT_TRUE(slot.ring.empty());
}

TEST_F(RequestInvalidation, BackwardScrubKeepsFramesOnlyWhileInteractive)
{
    fill({ 1000000, 2000000 }, kScrub);
    slot.displayedUs = 2000000;
    EXPECT_FALSE(applyRequestInvalidation(slot, request(0, "a", 1000000, kScrub), true));
    EXPECT_EQ(slot.ring.size(), 2u);
    EXPECT_EQ(slot.displayedUs, INT64_MIN);

    slot.displayedUs = 2000000;
    EXPECT_TRUE(applyRequestInvalidation(slot, request(0, "a", 1000000, kScrub), false));
    EXPECT_EQ(ringTimes(slot), (std::vector<std::int64_t> { 1000000 }));
}

TEST(RequestStride, MeasuresPlayStepsAndResetsOnScrub)
{
    PreviewSlot slot;
    for (std::int64_t t : { 0, 33333, 66666 })
        trackRequestStride(slot, request(0, "a", t, kPlay));
    EXPECT_EQ(slot.strideUs, 33333);
    trackRequestStride(slot, request(0, "a", 1066666, kPlay));
    EXPECT_EQ(slot.strideUs, 400000);
    trackRequestStride(slot, request(0, "a", 1000000, kPlay)); // backwards: keeps the stride
    EXPECT_EQ(slot.strideUs, 400000);
    trackRequestStride(slot, request(0, "a", 1033333, kScrub));
    EXPECT_EQ(slot.strideUs, 0);
    EXPECT_EQ(slot.lastRequestUs, INT64_MIN);
}

struct InstanceCase {
    const char* name;
    std::uint64_t slotIdx;
    std::int32_t wanted;
    bool shared;
    std::int32_t expected;
};

class ReaderInstanceChoice : public ::testing::TestWithParam<InstanceCase> { };

TEST_P(ReaderInstanceChoice, Chooses)
{
    const InstanceCase& c = GetParam();
    PreviewSlot slot;
    VideoFrameRequest r = request(c.slotIdx, "a", 0, kPlay);
    r.readerInstance = c.wanted;
    chooseReaderInstance(slot, r, c.shared);
    EXPECT_EQ(slot.readerInstance, c.expected);
    EXPECT_EQ(slot.readerInstancePath, c.expected > 0 ? "a" : "");
}

INSTANTIATE_TEST_SUITE_P(Table, ReaderInstanceChoice,
    ::testing::Values(InstanceCase { "SharedOddSlot", 1, -1, true, 1 },
        InstanceCase { "SharedEvenSlot", 2, -1, true, 2 }, InstanceCase { "SharedSlot4", 4, -1, true, 2 },
        InstanceCase { "SharedSlot3", 3, -1, true, 1 }, InstanceCase { "Lone", 1, -1, false, 0 },
        InstanceCase { "ExplicitShared", 2, 0, true, 0 }, InstanceCase { "ExplicitInstance", 1, 5, false, 5 }),
    [](const ::testing::TestParamInfo<InstanceCase>& info) { return std::string(info.param.name); });

TEST(ReaderInstanceChoice, KeepsAnInstanceChosenForTheSameFile)
{
    PreviewSlot slot;
    VideoFrameRequest r = request(2, "a", 0, kPlay);
    chooseReaderInstance(slot, r, true);
    ASSERT_EQ(slot.readerInstance, 2);
    chooseReaderInstance(slot, r, false); // no longer shared, but the instance stays for this file
    EXPECT_EQ(slot.readerInstance, 2);
    r.path = "b";
    chooseReaderInstance(slot, r, false);
    EXPECT_EQ(slot.readerInstance, 0);
}

TEST(DecodePassWindows, PlayContinuesAfterTheCursorWithinTheWindow)
{
    // 150 ms behind the last delivered frame with a 33 ms stride: continue after the cursor.
    EXPECT_EQ(playDecodeStartUs(1000000 - 150000, 1000000, 33333, true), 1033333);
    // 500 ms ahead of it: seek to the request.
    EXPECT_EQ(playDecodeStartUs(1500000, 1000000, 33333, true), 1500000);
    // Just ahead within the window: the later of cursor + stride and the request.
    EXPECT_EQ(playDecodeStartUs(1050000, 1000000, 33333, true), 1050000);
    EXPECT_EQ(playDecodeStartUs(1000000, INT64_MIN, 33333, true), 1000000);
    EXPECT_EQ(playDecodeStartUs(900000, 1000000, 33333, false), 900000);
    // More than 12 strides (at least 100 ms each) behind: seek back.
    EXPECT_EQ(playDecodeStartUs(1000000 - 1200000, 1000000, 33333, true), -200000);
}

TEST(DecodePassWindows, ScrubRingReuseWindow)
{
    PreviewSlot slot;
    slot.ring.push_back(entryAt("a", 1000000));
    const auto ask
        = [&](std::int64_t us, bool same) { return scrubRingAnswers(slot, request(0, "a", us, kScrub), same, false); };
    EXPECT_TRUE(ask(1000000, false));
    EXPECT_TRUE(ask(1049999, false));
    EXPECT_FALSE(ask(1050000, false));
    EXPECT_FALSE(ask(950001, false)); // the frame lies after the request
    EXPECT_TRUE(ask(950001, true)); // unless the same request repeats
    EXPECT_FALSE(ask(950000, true));
    EXPECT_FALSE(scrubRingAnswers(slot, request(0, "b", 1000000, kScrub), false, false));
    slot.ring.front().interactiveSized = true;
    EXPECT_FALSE(ask(1000000, false));
    EXPECT_TRUE(scrubRingAnswers(slot, request(0, "a", 1000000, kScrub), false, true));
}

TEST(DecodePassWindows, AbsorbWindow)
{
    const VideoFrameRequest running = request(0, "a", 1000000, kPlay);
    EXPECT_TRUE(absorbsPlayRequest(running, request(0, "a", 1100000, kPlay), 1000000, 33333));
    EXPECT_TRUE(absorbsPlayRequest(running, request(0, "a", 1200000, kPlay), 1000000, 33333));
    EXPECT_FALSE(absorbsPlayRequest(running, request(0, "a", 1200001, kPlay), 1000000, 33333));
    EXPECT_FALSE(absorbsPlayRequest(running, request(0, "a", 999999, kPlay), 1000000, 33333));
    EXPECT_FALSE(absorbsPlayRequest(running, request(0, "b", 1100000, kPlay), 1000000, 33333));
    EXPECT_FALSE(absorbsPlayRequest(running, request(0, "a", 1100000, kScrub), 1000000, 33333));
}

} // namespace
} // namespace kx
