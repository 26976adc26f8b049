// Sharing, LRU eviction, opening, proxy resolution, eviction by path and audio reads of the
// media source cache, on generated clips and on paths that cannot be opened.
#include "CacheTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

#include <barrier>
#include <thread>
#include <vector>

namespace kx {
namespace {

using test::LogCapture;

class MediaSourceCacheTest : public ::testing::Test {
protected:
    std::string missing(const std::string& name) const { return (tmp / name).string(); }

    test::TempDir tmp { "kx-cache" };
};

TEST_F(MediaSourceCacheTest, ReadersAreSharedPerPathBucketAndInstance)
{
    const std::string a = test::clipA();
    MediaSourceCache cache;
    VideoFrameYuv420 f;
    ASSERT_EQ(cache.readVideoFrameAt(a, 0, f), 0);
    EXPECT_EQ(f.width, 320);
    ASSERT_EQ(cache.readVideoFrameAt(a, 400000, f), 0);
    EXPECT_EQ(cache.statistics().entries, 1);

    // Another target height is another bucket; a negative one counts as bucket 0.
    ASSERT_EQ(cache.readVideoFrameAt(a, 0, f, 160, 120, 0), 0);
    EXPECT_EQ(f.height, 120);
    EXPECT_EQ(cache.statistics().entries, 2);
    ASSERT_EQ(cache.readVideoFrameAt(a, 0, f, 0, -5, 0), 0);
    EXPECT_EQ(cache.statistics().entries, 2);

    // A dedicated instance is a reader of its own; a negative instance is the shared one.
    ASSERT_EQ(cache.readVideoFrameAtInstance(a, 0, f, 1, 0, 0, 0), 0);
    EXPECT_EQ(cache.statistics().entries, 3);
    EXPECT_TRUE(cache.hasDedicatedInstances());
    ASSERT_EQ(cache.readVideoFrameAtInstance(a, 0, f, -3, 0, 0, 0), 0);
    EXPECT_EQ(cache.statistics().entries, 3);
    EXPECT_GT(cache.openDurationUs(a), 0);
}

TEST_F(MediaSourceCacheTest, LeastRecentlyUsedKeyIsEvictedOneAtATime)
{
    LogCapture log;
    MediaSourceCache cache;
    VideoFrameYuv420 f;
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(cache.readVideoFrameAt(missing("p" + std::to_string(i)), 0, f), -2);
    EXPECT_EQ(cache.statistics().entries, 24);
    // Touching p0 makes p1 the least recently used key.
    cache.readVideoFrameAt(missing("p0"), 0, f);
    cache.readVideoFrameAt(missing("p24"), 0, f);
    EXPECT_EQ(cache.statistics().entries, 24);
    EXPECT_EQ(log.count("LRU evict " + missing("p1") + " stream=video bucket=0 instance=0 (cap=24)"), 1);
    EXPECT_EQ(log.count("LRU evict " + missing("p0") + " "), 0);

    // Lowering the cap does not shrink the cache: each new key evicts exactly one.
    cache.setMaxEntries(4);
    cache.readVideoFrameAt(missing("p25"), 0, f);
    EXPECT_EQ(cache.statistics().entries, 24);
    cache.setMaxEntries(0);
    EXPECT_EQ(cache.statistics().maxEntries, 1);
}

TEST_F(MediaSourceCacheTest, ConcurrentFirstReadsOpenOnce)
{
    const std::string a = test::clipA();
    LogCapture log;
    MediaSourceCache cache;
    constexpr int kThreads = 6;
    std::barrier start(kThreads);
    std::vector<int> results(kThreads, -100);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            VideoFrameYuv420 f;
            start.arrive_and_wait();
            results[t] = cache.readVideoFrameAt(a, 200000 * t, f, 0, 0, 0);
        });
    }
    for (auto& t : threads)
        t.join();
    for (int rc : results)
        EXPECT_EQ(rc, 0);
    EXPECT_EQ(log.count("MediaSourceCache: opened " + a + " stream=video"), 1);
}

TEST_F(MediaSourceCacheTest, BadSourceIsOpenedOnceUntilEvicted)
{
    const std::string bad = missing("nothing.mp4");
    test::writeFile(bad, "this is not a media file");
    LogCapture log;
    MediaSourceCache cache;
    VideoFrameYuv420 f;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cache.readVideoFrameAt(bad, 0, f), -2);
    EXPECT_EQ(log.count("failed rc="), 1);
    cache.evictPath(bad);
    EXPECT_EQ(cache.readVideoFrameAt(bad, 0, f), -2);
    EXPECT_EQ(log.count("failed rc="), 2);
    cache.clear();
    EXPECT_EQ(cache.statistics().entries, 0);
    EXPECT_EQ(cache.readVideoFrameAt(bad, 0, f), -2);
    EXPECT_EQ(log.count("failed rc="), 3);
    EXPECT_EQ(cache.readVideoFrameAt("", 0, f), -1);
}

TEST_F(MediaSourceCacheTest, DedicatedInstanceFallsBackToSharedReaderWithOneWarning)
{
    const std::string bad = missing("gone.mp4");
    LogCapture log;
    MediaSourceCache cache;
    VideoFrameYuv420 f;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cache.readVideoFrameAtInstance(bad, 0, f, 2, 0, 0, 0), -2);
    EXPECT_EQ(log.count("dedicated reader (instance=2)"), 1);
    // Both the dedicated and the shared entry exist.
    EXPECT_EQ(cache.statistics().entries, 2);
}

TEST_F(MediaSourceCacheTest, EvictPathMatchesEitherSeparatorAcrossKindsBucketsAndInstances)
{
    LogCapture log;
    MediaSourceCache cache;
    VideoFrameYuv420 f;
    AudioPcmS16 pcm;
    const std::string stored = "/no/such/dir/clip.mp4";
    cache.readVideoFrameAt(stored, 0, f);
    cache.readVideoFrameAt(stored, 0, f, 0, 240, 0);
    cache.readVideoFrameAtInstance(stored, 0, f, 1, 0, 0, 0);
    cache.readAudioPcmAt(stored, 0, 100, 48000, 2, pcm);
    cache.readVideoFrameAt("/no/such/dir/other.mp4", 0, f);
    ASSERT_EQ(cache.statistics().entries, 5);
    cache.evictPath("\\no\\such\\dir\\clip.mp4");
    EXPECT_EQ(cache.statistics().entries, 1);
    EXPECT_EQ(log.count("evictPath('\\no\\such\\dir\\clip.mp4') closed 4 reader(s)"), 1);
    // Nothing to close: no log line.
    cache.evictPath("/no/such/dir/clip.mp4");
    EXPECT_EQ(log.count("evictPath('/no/such/dir/clip.mp4')"), 0);
}

TEST_F(MediaSourceCacheTest, ResolverRoutesReadsAndEvictionFollowsTheResolution)
{
    const std::string a = test::clipA();
    const std::string b = test::clipB();
    test::TableResolver resolver;
    LogCapture log;
    MediaSourceCache cache;
    VideoFrameYuv420 f;
    // Before the resolver: keyed by the source path.
    ASSERT_EQ(cache.readVideoFrameAt(a, 0, f), 0);
    EXPECT_EQ(f.width, 320);
    cache.setProxyResolver(&resolver);
    EXPECT_EQ(cache.proxyResolver(), &resolver);
    resolver.map(a, b);
    ASSERT_EQ(cache.readVideoFrameAt(a, 0, f), 0);
    EXPECT_EQ(f.width, 160); // served from the "proxy"
    EXPECT_EQ(cache.statistics().entries, 2);
    EXPECT_EQ(cache.statistics().proxyHits, 1);

    // evictPath resolves: the proxy's entry goes, the one still keyed by the source stays.
    cache.evictPath(a);
    EXPECT_EQ(cache.statistics().entries, 1);
    EXPECT_EQ(cache.evictCachedPathExact(a, false), 1);
    EXPECT_EQ(cache.statistics().entries, 0);
    EXPECT_EQ(cache.evictCachedPathExact("", true), 0);
    cache.setProxyResolver(nullptr);
    EXPECT_EQ(log.count("setProxyResolver(null)"), 1);
}

TEST_F(MediaSourceCacheTest, EmptyResolverAnswerFallsBackToThePath)
{
    class EmptyResolver : public proxy::IProxyResolver {
    public:
        std::string resolve(const std::string&) override { return {}; }
    } resolver;
    const std::string a = test::clipA();
    LogCapture log;
    MediaSourceCache cache;
    cache.setProxyResolver(&resolver);
    VideoFrameYuv420 f;
    ASSERT_EQ(cache.readVideoFrameAt(a, 0, f), 0);
    EXPECT_EQ(log.count("proxy resolver returned empty"), 1);
    EXPECT_EQ(cache.statistics().proxyHits + cache.statistics().proxyMisses, 0);
    cache.setProxyResolver(nullptr);
}

TEST_F(MediaSourceCacheTest, ResolutionStatisticsAreLoggedEvery240thAnswer)
{
    test::TableResolver resolver;
    LogCapture log;
    MediaSourceCache cache;
    cache.setProxyResolver(&resolver);
    resolver.map(missing("src"), missing("proxy"));
    VideoFrameYuv420 f;
    for (int i = 0; i < 239; ++i)
        cache.readVideoFrameAt(missing(i % 2 ? "src" : "plain"), 0, f);
    EXPECT_EQ(log.count("[PROXY-RESOLVE]"), 0);
    cache.readVideoFrameAt(missing("plain"), 0, f);
    EXPECT_EQ(log.count("[PROXY-RESOLVE] hits=119 misses=121 hitRate=49.6%"), 1);
    for (int i = 0; i < 240; ++i)
        cache.readVideoFrameAt(missing("plain"), 0, f);
    EXPECT_EQ(log.count("[PROXY-RESOLVE]"), 2);
    cache.setProxyResolver(nullptr);
}

TEST_F(MediaSourceCacheTest, AudioReadsCheckArgumentsAndStreams)
{
    const std::string a = test::clipA();
    const std::string videoOnly = test::clipB();
    MediaSourceCache cache;
    AudioPcmS16 pcm;
    EXPECT_EQ(cache.readAudioPcmAt(a, 0, 0, 48000, 2, pcm), AVERROR(EINVAL));
    EXPECT_EQ(cache.readAudioPcmAt(a, 0, 100, 0, 2, pcm), AVERROR(EINVAL));
    EXPECT_EQ(cache.readAudioPcmAt("", 0, 100, 48000, 2, pcm), AVERROR(EINVAL));
    EXPECT_EQ(cache.statistics().entries, 0);

    ASSERT_EQ(cache.readAudioPcmAt(a, 100000, 480, 44100, 1, pcm), 0);
    EXPECT_EQ(pcm.samples.size(), 480u);
    EXPECT_EQ(cache.readAudioPcmAt(videoOnly, 0, 480, 48000, 2, pcm), AVERROR_STREAM_NOT_FOUND);
    EXPECT_EQ(cache.readAudioPcmAt(missing("x.m4a"), 0, 480, 48000, 2, pcm), -1);
    // An audio reader is its own entry and never counts as a dedicated video reader.
    EXPECT_EQ(cache.statistics().entries, 3);
    EXPECT_FALSE(cache.hasDedicatedInstances());
}

TEST_F(MediaSourceCacheTest, AudioPrewarmOpensOnceAndReportsWarmth)
{
    const std::string a = test::clipA();
    MediaSourceCache cache;
    EXPECT_FALSE(cache.isAudioWarm(a, 0));
    EXPECT_TRUE(cache.prewarmAudio(a, 0));
    EXPECT_TRUE(cache.isAudioWarm(a, 0));
    EXPECT_FALSE(cache.isAudioWarm(a, 1));
    EXPECT_FALSE(cache.prewarmAudio(test::clipB(), 0)); // no audio stream
    EXPECT_FALSE(cache.prewarmAudio("", 0));
}

TEST_F(MediaSourceCacheTest, PruneKeepsSharedReadersAndListedPaths)
{
    const std::string a = test::clipA();
    const std::string b = test::clipB();
    MediaSourceCache cache;
    VideoFrameYuv420 f;
    cache.readVideoFrameAtInstance(a, 0, f, 1, 0, 0, 0);
    cache.readVideoFrameAtInstance(b, 0, f, 2, 0, 0, 0);
    cache.readVideoFrameAt(b, 0, f);
    ASSERT_EQ(cache.statistics().entries, 3);
    EXPECT_EQ(cache.pruneDedicatedInstances({ a }), 1);
    EXPECT_EQ(cache.statistics().entries, 2);
    EXPECT_EQ(cache.pruneDedicatedInstances({}), 1);
    EXPECT_FALSE(cache.hasDedicatedInstances());
}

TEST_F(MediaSourceCacheTest, ClearDuringAReadLetsTheReadFinish)
{
    const std::string a = test::clipA();
    MediaSourceCache cache;
    std::atomic<bool> inRead { false };
    std::atomic<bool> cleared { false };
    VideoFrameYuv420 f;
    int rc = -100;
    std::thread reader([&] {
        // A slow progressive read: the callback holds the read open until the cache was cleared.
        rc = cache.readVideoFrameAt(
            a, 1500000, f, 0, 0, IMediaSourceCache::ProgressCallback([&](std::shared_ptr<const VideoFrameYuv420>) {
                inRead.store(true);
                while (!cleared.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return true;
            }));
        inRead.store(true);
    });
    ASSERT_TRUE(test::waitUntil([&] { return inRead.load(); }));
    cache.clear();
    cleared.store(true);
    reader.join();
    EXPECT_EQ(rc, 0);
    EXPECT_GE(f.ptsUs, 1500000 - 16000);
    EXPECT_EQ(cache.statistics().entries, 0);
}

TEST_F(MediaSourceCacheTest, SeekSettingsReachOnlyOpenReaders)
{
    const std::string a = test::clipA();
    LogCapture log;
    MediaSourceCache cache;
    cache.setSeekStrategyForPath(a, true);
    cache.setScrubKeyframeSnapForPath(a, true);
    EXPECT_EQ(log.count("setSeekStrategyForPath"), 0);
    VideoFrameYuv420 f;
    cache.readVideoFrameAt(a, 0, f);
    cache.readVideoFrameAt(a, 0, f, 0, 120, 0);
    cache.setSeekStrategyForPath(a, true);
    cache.setSeekStrategyForPath(a, false);
    cache.setScrubKeyframeSnapForPath(a, true);
    EXPECT_EQ(log.count("', Aggressive) readers=2"), 1);
    EXPECT_EQ(log.count("', revert-to-auto) readers=2"), 1);
    EXPECT_EQ(log.count("setScrubKeyframeSnapForPath('"), 1);
}

TEST_F(MediaSourceCacheTest, SettingsAreLoggedWhenTheyChange)
{
    LogCapture log;
    MediaSourceCache cache;
    cache.setForceSoftwareDecode(false);
    cache.setForceSoftwareDecode(true);
    cache.setForceSoftwareDecode(true);
    EXPECT_EQ(log.count("setForceSoftwareDecode(true)"), 1);
    cache.setHwModeOverride({ HwMode::NVDEC, HwMode::QSV });
    EXPECT_EQ(log.count("setHwModeOverride(2 mode(s))"), 1);
    // Readers made after the change still open and decode (in software here).
    VideoFrameYuv420 f;
    EXPECT_EQ(cache.readVideoFrameAt(test::clipA(), 0, f), 0);
}

} // namespace
} // namespace kx
