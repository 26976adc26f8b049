// Matte frame cache on packs written by the test: frame choice, blocking and non-blocking
// requests, read-ahead, the nearby answer, callbacks, failures that are remembered, the byte
// budget, and blocking callers on two threads.
#include "render/compositor/MatteFrameCache.h"
#include "project/catalog/MatteCatalog.h"
#include "render/compositor/LayerStack.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using kx::MatteFrameCache;

// A pack folder "<root>/<name>" with `count` greyscale frames of w x h; frame i has grey level
// (i * 5) % 256 so that frames can be told apart.
void writePack(const fs::path& root, const std::string& name, const std::string& uuid, int count, int w, int h,
    bool rightInFront = false)
{
    const fs::path folder = root / name;
    fs::create_directories(folder / "frames");
    std::ofstream(folder / "config.json")
        << "{\"uuid\":\"" << uuid << "\",\"rightInFront\":" << (rightInFront ? "true" : "false") << "}";
    for (int i = 0; i < count; ++i) {
        QImage img(w, h, QImage::Format_Grayscale8);
        img.fill(static_cast<uint>((i * 5) % 256));
        char file[16];
        std::snprintf(file, sizeof file, "%03d.jpg", i + 1);
        ASSERT_TRUE(img.save(QString::fromStdString((folder / "frames" / file).string()), "JPG", 95));
    }
}

class MatteCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        writePack(m_dir.path(), "a", "pack-a", 44, 64, 36);
        writePack(m_dir.path(), "b", "pack-b", 12, 32, 32, true);
        m_catalog = kx::transition_matte::Catalog::loadFrom(m_dir.path());
        ASSERT_EQ(m_catalog.entries().size(), 2u);
        m_a = m_catalog.find("pack-a");
        m_b = m_catalog.find("pack-b");
        ASSERT_TRUE(m_a && m_b);
        ASSERT_EQ(m_a->frameCount, 44);
    }
    fs::path framePathOf(const kx::transition_matte::Entry* e, int index) const
    {
        return kx::transition_matte::framePath(*e, index);
    }
    int greyOf(const MatteFrameCache::FramePtr& f) const { return f && !f->pixels.empty() ? f->pixels[0] : -1; }

    kx::test::TempDir m_dir { "kx-matte" };
    kx::transition_matte::Catalog m_catalog;
    const kx::transition_matte::Entry* m_a = nullptr;
    const kx::transition_matte::Entry* m_b = nullptr;
};

TEST(MatteFrameIndex, ProgressToFrame)
{
    const std::tuple<int, double, int> cases[] = { { 44, 0.0, 0 }, { 44, 1.0, 43 }, { 44, 0.5, 22 }, { 44, -3.0, 0 },
        { 44, 7.0, 43 }, { 44, std::nan(""), 0 }, { 0, 0.7, 0 }, { 1, 0.7, 0 } };
    for (const auto& [n, p, index] : cases)
        EXPECT_EQ(kx::matteFrameIndexFor(n, p), index) << n << " " << p;
}

TEST_F(MatteCache, AttachBlockingGivesTheExactFrameAndReadsAhead)
{
    MatteFrameCache cache;
    kx::LayerStackTransition t;
    t.type = 300;
    t.progress = 0.5f;
    kx::attachTransitionMatte(t, m_catalog, cache, "pack-a", true, {});
    ASSERT_EQ(t.matteSource, m_a);
    ASSERT_TRUE(t.matteFrame);
    EXPECT_EQ(t.matteFrame->width, 64);
    EXPECT_EQ(t.matteFrame->height, 36);
    EXPECT_EQ(t.matteFrame->pixels.size(), 64u * 36u);
    EXPECT_NEAR(greyOf(t.matteFrame), 110, 2) << "frame 22";
    cache.waitForIdle();
    for (int i = 22; i <= 30; ++i)
        EXPECT_TRUE(cache.isCached(m_a, i)) << i;
    EXPECT_FALSE(cache.isCached(m_a, 31));
    EXPECT_FALSE(cache.isCached(m_a, 21));
    EXPECT_EQ(cache.totalBytes(), 9 * 64 * 36);

    // Read-ahead stops at the end of the pack.
    t.progress = 1.0f;
    kx::attachTransitionMatte(t, m_catalog, cache, "pack-a", true, {});
    cache.waitForIdle();
    EXPECT_EQ(cache.cachedCount(), 10u);
}

TEST_F(MatteCache, AttachLeavesOtherTypesAndUnknownPacksAlone)
{
    MatteFrameCache cache;
    for (int type : { 3, 1000, 299 }) {
        kx::LayerStackTransition t;
        t.type = type;
        kx::attachTransitionMatte(t, m_catalog, cache, "pack-a", true, {});
        EXPECT_EQ(t.matteSource, nullptr);
        EXPECT_FALSE(t.matteFrame);
    }
    kx::LayerStackTransition t;
    t.type = 301;
    kx::attachTransitionMatte(t, m_catalog, cache, "no-such-pack", true, {});
    kx::attachTransitionMatte(t, m_catalog, cache, "", false, {});
    EXPECT_EQ(t.matteSource, nullptr);
    EXPECT_EQ(cache.cachedCount(), 0u);
}

TEST_F(MatteCache, NonBlockingSchedulesAndCallsBackOncePerPendingRequest)
{
    MatteFrameCache cache;
    std::atomic<int> calls { 0 };
    kx::LayerStackTransition t;
    t.type = 301;
    t.progress = 0.0f;
    kx::attachTransitionMatte(t, m_catalog, cache, "pack-a", false, [&] { ++calls; });
    EXPECT_EQ(t.matteSource, m_a);
    const bool firstWasNull = !t.matteFrame;
    const auto second = cache.getOrSchedule(m_a, 0, [&] { ++calls; });
    cache.waitForIdle();
    // Each request made while the decode was pending is answered once; a request that found the
    // frame cached registers nothing.
    const int expected = (firstWasNull ? 1 : 0) + (second ? 0 : 1);
    EXPECT_EQ(calls.load(), expected);
    EXPECT_TRUE(firstWasNull || t.matteFrame);
    for (int i = 0; i <= 8; ++i)
        EXPECT_TRUE(cache.isCached(m_a, i)) << i;
    EXPECT_FALSE(cache.isCached(m_a, 9));
}

TEST_F(MatteCache, NearbyAnswerWithinEightFrames)
{
    MatteFrameCache cache;
    EXPECT_FALSE(cache.getOrSchedule(m_a, 10, {}));
    cache.waitForIdle();
    const auto shown = cache.getOrSchedule(m_a, 10, {});
    ASSERT_TRUE(shown);
    EXPECT_FALSE(cache.getOrSchedule(m_a, 19, {})) << "9 frames away";
    EXPECT_EQ(cache.getOrSchedule(m_a, 18, {}), shown) << "8 frames away";
    EXPECT_EQ(cache.getOrSchedule(m_a, 2, {}), shown);
    EXPECT_FALSE(cache.getOrSchedule(m_b, 1, {})) << "another pack's last frame is not nearby";
    cache.waitForIdle();
    EXPECT_NE(cache.getOrSchedule(m_a, 18, {}), shown) << "exact frame once decoded";
    EXPECT_NE(cache.getOrSchedule(m_a, 18, {})->id, shown->id);
}

TEST_F(MatteCache, DamagedFramesAreLoggedOnceAndRememberedUntilCleared)
{
    // Frame 3 truncated to its first bytes, frame 5 missing.
    const fs::path truncated = framePathOf(m_b, 3);
    fs::resize_file(truncated, 60);
    fs::remove(framePathOf(m_b, 5));

    MatteFrameCache cache;
    kx::test::LogCapture log;
    for (int index : { 3, 5 }) {
        EXPECT_FALSE(cache.getBlocking(m_b, index));
        EXPECT_FALSE(cache.getBlocking(m_b, index));
        std::atomic<int> calls { 0 };
        EXPECT_FALSE(cache.getOrSchedule(m_b, index, [&] { ++calls; }));
        cache.waitForIdle();
        EXPECT_EQ(calls.load(), 0) << "waiters of a failed frame are never called";
    }
    EXPECT_EQ(log.count(spdlog::level::err, "MatteFrameCache: cannot decode '"), 2) << log.dump();
    EXPECT_EQ(log.count(spdlog::level::err, truncated.string()), 1);
    EXPECT_EQ(cache.cachedCount(), 0u);

    // The frames next to the damaged ones are fine.
    EXPECT_TRUE(cache.getBlocking(m_b, 4));
    cache.clear();
    EXPECT_EQ(cache.cachedCount(), 0u);
    EXPECT_FALSE(cache.getBlocking(m_b, 3));
    EXPECT_EQ(log.count(spdlog::level::err, "MatteFrameCache: cannot decode '"), 3) << "retried after clear";
}

TEST_F(MatteCache, ColourAndOddWidthFramesBecomePackedGreyscale)
{
    // Frame 2 of pack b replaced by a 30 x 20 colour picture (rows not a multiple of 4 bytes).
    QImage colour(30, 20, QImage::Format_RGB32);
    colour.fill(QColor(200, 200, 200));
    ASSERT_TRUE(colour.save(QString::fromStdString(framePathOf(m_b, 2).string()), "JPG", 95));
    MatteFrameCache cache;
    const auto f = cache.getBlocking(m_b, 2);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->width, 30);
    EXPECT_EQ(f->height, 20);
    ASSERT_EQ(f->pixels.size(), 600u);
    EXPECT_NEAR(f->pixels[0], 200, 3);
    EXPECT_NEAR(f->pixels[599], 200, 3);
    const auto g = cache.getBlocking(m_b, 1);
    ASSERT_TRUE(g);
    EXPECT_GT(g->id, f->id) << "serial numbers grow";
}

TEST_F(MatteCache, BudgetEvictsLeastRecentlyUsed)
{
    const std::int64_t frameBytes = 64 * 36;
    MatteFrameCache cache(3 * frameBytes);
    ASSERT_TRUE(cache.getBlocking(m_a, 0));
    ASSERT_TRUE(cache.getBlocking(m_a, 1));
    ASSERT_TRUE(cache.getBlocking(m_a, 2));
    ASSERT_TRUE(cache.getBlocking(m_a, 0)); // 0 becomes the most recent
    ASSERT_TRUE(cache.getBlocking(m_a, 3)); // evicts 1
    EXPECT_TRUE(cache.isCached(m_a, 0));
    EXPECT_FALSE(cache.isCached(m_a, 1));
    EXPECT_TRUE(cache.isCached(m_a, 2));
    EXPECT_TRUE(cache.isCached(m_a, 3));
    EXPECT_EQ(cache.totalBytes(), 3 * frameBytes);
}

TEST_F(MatteCache, FrameOverTheBudgetStaysUntilTheNextInsertion)
{
    const std::int64_t small = 32 * 32;
    MatteFrameCache cache(small); // one pack-b frame fits, a pack-a frame does not
    const auto big = cache.getBlocking(m_a, 0);
    ASSERT_TRUE(big);
    EXPECT_TRUE(cache.isCached(m_a, 0)) << "the newest frame is never evicted";
    EXPECT_EQ(cache.totalBytes(), 64 * 36);
    ASSERT_TRUE(cache.getBlocking(m_b, 0));
    EXPECT_FALSE(cache.isCached(m_a, 0));
    EXPECT_TRUE(cache.isCached(m_b, 0));
    EXPECT_EQ(cache.totalBytes(), small);
}

TEST_F(MatteCache, MatteOver64MiBIsRefusedByTheReaderWithoutHarm)
{
    // 8200 x 8200 greyscale is 67,240,000 bytes, above the 64 MiB budget; the image reader's
    // allocation limit refuses it, which the cache reports as a decode failure.
    writePack(m_dir.path() / "big", "c", "pack-c", 1, 8200, 8200);
    const auto catalog = kx::transition_matte::Catalog::loadFrom(m_dir.path() / "big");
    const auto* c = catalog.find("pack-c");
    ASSERT_TRUE(c);
    MatteFrameCache cache;
    kx::test::LogCapture log;
    const auto frame = cache.getBlocking(c, 0);
    if (frame) {
        EXPECT_GT(static_cast<std::int64_t>(frame->pixels.size()), MatteFrameCache::kDefaultBudgetBytes);
        EXPECT_TRUE(cache.isCached(c, 0));
        ASSERT_TRUE(cache.getBlocking(m_a, 0));
        EXPECT_FALSE(cache.isCached(c, 0));
    } else {
        EXPECT_EQ(log.count(spdlog::level::err, "MatteFrameCache: cannot decode '"), 1);
        EXPECT_EQ(cache.cachedCount(), 0u);
    }
    EXPECT_TRUE(cache.getBlocking(m_a, 1));
}

TEST_F(MatteCache, BlockingCallersOnTwoThreadsShareOneFrame)
{
    for (int round = 0; round < 5; ++round) {
        MatteFrameCache cache;
        MatteFrameCache::FramePtr r1, r2;
        std::thread t1([&] { r1 = cache.getBlocking(m_a, 7); });
        std::thread t2([&] { r2 = cache.getBlocking(m_a, 7); });
        t1.join();
        t2.join();
        ASSERT_TRUE(r1);
        EXPECT_EQ(r1, r2) << "the first inserted frame is returned to both";
        EXPECT_EQ(cache.cachedCount(), 1u);
    }
}

TEST_F(MatteCache, ConcurrentMixedRequests)
{
    MatteFrameCache cache(10 * 64 * 36);
    std::atomic<int> calls { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 44; ++i) {
                const int index = (i * (t + 1)) % 44;
                if (t % 2 == 0)
                    cache.getBlocking(m_a, index);
                else
                    cache.getOrSchedule(m_a, index, [&] { ++calls; });
                cache.prefetch(m_a, index + 1, 8);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    cache.waitForIdle();
    EXPECT_LE(cache.totalBytes(), 10 * 64 * 36);
    EXPECT_GT(cache.cachedCount(), 0u);
}

} // namespace
