// The per-clip processor cache: capacity, replacement, sharing and reset on jumps.
#include "core/audio/voicefx/VoiceFxCache.h"
#include "core/audio/voicefx/VoiceFxProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<float> gainStage(float db)
{
    return { 1, 7, 1, 0, db };
}

TEST(VoiceFxCacheTest, NinthClipEvictsTheLeastRecentlyUsed)
{
    kx::VoiceFxCache cache;
    for (int i = 0; i < 8; ++i)
        cache.prepare("clip" + std::to_string(i), 1, gainStage(3), 48000, 2, "");
    ASSERT_EQ(cache.size(), 8u);
    // clip0 is refreshed by a lookup, so clip1 is now the oldest.
    ASSERT_NE(cache.lookup("clip0", 1, 0), nullptr);
    cache.prepare("clip8", 1, gainStage(3), 48000, 2, "");
    EXPECT_EQ(cache.size(), 8u);
    EXPECT_NE(cache.lookup("clip0", 1, 0), nullptr);
    EXPECT_EQ(cache.lookup("clip1", 1, 0), nullptr);
    EXPECT_NE(cache.lookup("clip8", 1, 0), nullptr);
}

TEST(VoiceFxCacheTest, PrepareKeepsReplacesAndShares)
{
    kx::VoiceFxCache cache;
    cache.prepare("a", 1, gainStage(3), 48000, 2, "");
    const auto first = cache.lookup("a", 1, 0);
    ASSERT_NE(first, nullptr);
    cache.prepare("a", 1, gainStage(3), 48000, 2, "");
    EXPECT_EQ(cache.lookup("a", 1, 0), first);
    EXPECT_EQ(cache.lookup("a", 2, 0), nullptr); // built for another effect

    cache.prepare("a", 2, gainStage(-3), 48000, 2, "");
    const auto replaced = cache.lookup("a", 2, 0);
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, first);
    EXPECT_EQ(replaced->itemId(), 2);

    cache.prepare("b", 2, gainStage(-3), 48000, 2, "a");
    EXPECT_EQ(cache.lookup("b", 2, 0), replaced); // continues the same processor
    cache.prepare("c", 1, gainStage(3), 48000, 2, "a"); // other effect: a processor of its own
    const auto own = cache.lookup("c", 1, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, replaced);

    // Empty uuid or parameters: nothing happens.
    cache.prepare("", 1, gainStage(3), 48000, 2, "");
    cache.prepare("d", 1, {}, 48000, 2, "");
    EXPECT_EQ(cache.lookup("d", 1, 0), nullptr);
    EXPECT_EQ(cache.size(), 3u);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.lookup("a", 2, 0), nullptr);
}

TEST(VoiceFxCacheTest, JumpOfMoreThanHalfASecondResetsTheProcessor)
{
    kx::VoiceFxCache cache;
    cache.prepare("clip", 1, gainStage(6), 48000, 2, "");
    const std::int16_t dry = 1000;
    auto firstFrameAt = [&](std::int64_t sourceUs) {
        auto processor = cache.lookup("clip", 1, sourceUs);
        std::vector<std::int16_t> block(2 * 480, dry);
        processor->process(block.data(), 480, 48000, 2);
        return block[0];
    };
    const std::int16_t fresh = firstFrameAt(0); // first frame of the fade: almost dry
    EXPECT_LT(fresh, 1010);
    const std::int16_t continued = firstFrameAt(400000);
    EXPECT_GT(continued, 1900); // fade over, fully wet
    EXPECT_EQ(firstFrameAt(1000000), fresh); // jumped 600 ms: fade restarts
    EXPECT_EQ(firstFrameAt(1500000), continued); // exactly 500 ms is not a jump
}

} // namespace
