// Pre-opening of audio readers through the shared media source cache.
#include "AudioTestSupport.h"
#include "core/audio/AudioMixer.h"
#include "core/cache/CacheTestSupport.h"
#include "core/cache/MediaSourceCache.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

std::vector<const CompositionLayer*> ptrs(const std::vector<CompositionLayer>& layers)
{
    std::vector<const CompositionLayer*> out;
    for (const auto& l : layers)
        out.push_back(&l);
    return out;
}

TEST(Prefetch, TargetsFollowTheMixersLayerFilterAndInstances)
{
    AudioMixer mixer;
    const std::vector<CompositionLayer> layers { test::audioLayer("/a", 1'000'000, 2'000'000, 0, "starts"),
        test::audioLayer("/b", 0, 1'000'000, 0, "ends"), test::audioLayer("/a", 0, 3'000'000, 700'000, "other"),
        test::audioLayer("/a", 0, 3'000'000, 900'000, ""), test::audioLayer("/a", 0, 3'000'000, 900'000, "dup") };
    const auto targets = mixer.resolvePrefetchTargets(ptrs(layers), 1'000'000);
    // "ends" is out; "dup" repeats a source key already taken; the uuid-less layer is a third source of /a.
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].path, "/a");
    EXPECT_EQ(targets[0].instance, 0);
    EXPECT_EQ(targets[1].path, "/a");
    EXPECT_EQ(targets[1].instance, 1);
    EXPECT_EQ(targets[2].instance, 2);
}

TEST(Prefetch, WithoutSharedCacheNothingIsOpened)
{
    AudioMixer mixer;
    const std::vector<CompositionLayer> layers { test::audioLayer(test::wavTone(440.0, 1.0), 0, 1'000'000) };
    mixer.prefetchSourcesNow(ptrs(layers), 0);
    mixer.prefetchSourcesAsync(ptrs(layers), 0);
    EXPECT_FALSE(mixer.isPrefetchRunning());
    EXPECT_EQ(mixer.privateReaderCount(), 0u);
}

TEST(Prefetch, NowOpensTheReadersTheMixWillUse)
{
    const std::string tone = test::wavTone(440.0, 1.0);
    MediaSourceCache cache;
    AudioMixer mixer;
    mixer.setMediaSourceCache(&cache);
    const std::vector<CompositionLayer> layers { test::audioLayer(tone, 0, 1'000'000, 0, "A"),
        test::audioLayer(tone, 0, 1'000'000, 300'000, "B") };
    mixer.prefetchSourcesNow(ptrs(layers), 0);
    EXPECT_TRUE(cache.isAudioWarm(tone, 0));
    EXPECT_TRUE(cache.isAudioWarm(tone, 1));
    mixer.setMediaSourceCache(nullptr);
}

TEST(Prefetch, AsyncRequestsWhileAWorkerRunsAreDropped)
{
    test::TempDir dir;
    test::BlockingSource blocking(dir.path() / "slow.wav");
    const std::string tone = test::wavTone(440.0, 1.0);
    MediaSourceCache cache;
    AudioMixer mixer;
    mixer.setMediaSourceCache(&cache);
    const std::vector<CompositionLayer> first { test::audioLayer(blocking.path(), 0, 1'000'000, 0, "S") };
    const std::vector<CompositionLayer> second { test::audioLayer(tone, 0, 1'000'000, 0, "T") };
    mixer.prefetchSourcesAsync(ptrs(first), 0);
    EXPECT_TRUE(mixer.isPrefetchRunning());
    mixer.prefetchSourcesAsync(ptrs(second), 0); // dropped
    ASSERT_TRUE(blocking.release());
    mixer.joinPrefetchThread();
    EXPECT_FALSE(mixer.isPrefetchRunning());
    EXPECT_FALSE(cache.isAudioWarm(tone, 0));
    // Once idle, the next request starts a worker again.
    mixer.prefetchSourcesAsync(ptrs(second), 0);
    mixer.joinPrefetchThread();
    EXPECT_TRUE(cache.isAudioWarm(tone, 0));
    mixer.setMediaSourceCache(nullptr);
}

} // namespace
} // namespace kx
