#include "render/photo/PhotoPreviewCache.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QImage>

#include <QThreadPool>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace kx {
namespace {

using namespace std::chrono_literals;

RgbaPremulImage picture(int w, int h)
{
    RgbaPremulImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(std::size_t(w) * h * 4, 255);
    return img;
}

// Decoder whose jobs wait for the test to open a gate; records every request.
struct GatedDecoder {
    std::mutex m;
    std::condition_variable cv;
    bool open = true;
    std::vector<std::pair<std::string, int>> calls;
    std::vector<std::string> failPaths;

    PhotoPreviewCache::Decoder fn()
    {
        return [this](const std::string& path, RgbaPremulImage* out, int edge, const SvgColorMap&) {
            std::unique_lock lock(m);
            calls.emplace_back(path, edge);
            cv.wait(lock, [this] { return open; });
            if (std::find(failPaths.begin(), failPaths.end(), path) != failPaths.end()) {
                return false;
            }
            const int e = edge > 0 ? edge : 1000;
            *out = picture(e, e / 2);
            return true;
        };
    }
    void setOpen(bool o)
    {
        {
            std::lock_guard lock(m);
            open = o;
        }
        cv.notify_all();
    }
    std::vector<int> edges()
    {
        std::lock_guard lock(m);
        std::vector<int> out;
        for (const auto& c : calls) {
            out.push_back(c.second);
        }
        return out;
    }
};

struct FakeClock {
    std::mutex m;
    std::chrono::steady_clock::time_point t { std::chrono::steady_clock::time_point {} + 10s };
    PhotoPreviewCache::Clock fn()
    {
        return [this] {
            std::lock_guard lock(m);
            return t;
        };
    }
    void advance(std::chrono::milliseconds d)
    {
        std::lock_guard lock(m);
        t += d;
    }
};

class PhotoPreviewCacheTest : public ::testing::Test {
protected:
    GatedDecoder decoder;
    FakeClock clock;
    std::shared_ptr<PhotoPreviewCache> cache = PhotoPreviewCache::create({ clock.fn(), decoder.fn() });

    void drain()
    {
        decoder.setOpen(true);
        QThreadPool::globalInstance()->waitForDone();
    }
    void TearDown() override { drain(); }
};

TEST(PhotoPreviewCacheRules, AcceptableSubstituteTable)
{
    struct Case {
        int have, want;
        bool ok;
    };
    const Case cases[] = {
        { 0, 0, true },
        { 512, 0, false },
        { 0, 512, true },
        { 512, 512, true },
        { 256, 512, true },
        { 255, 512, false },
        { 1024, 512, false },
        { 10, 100, true },
        { 100, 100, true },
        { 101, 100, false },
        { 64, 128, true },
        { 63, 128, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PhotoPreviewCache::acceptableSubstitute(c.have, c.want), c.ok) << c.have << " for " << c.want;
    }
}

TEST_F(PhotoPreviewCacheTest, FindReadyPrefersTheLargestAcceptableReducedRaster)
{
    cache->seedFullRes("/p.jpg", picture(4000, 3000));
    cache->ensure("/p.jpg", 512);
    drain();
    EXPECT_TRUE(decoder.calls.empty()); // full resolution serves every request
    const RgbaPremulImage* full = cache->findReady("/p.jpg", 512);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->width, 4000);

    // A reduced raster acceptable for 512 wins over full resolution.
    auto c2 = PhotoPreviewCache::create({ clock.fn(), decoder.fn() });
    c2->seedFullRes("/p.jpg", picture(4000, 3000));
    c2->ensure("/p.jpg", 300); // full resolution serves: nothing decodes
    drain();
    EXPECT_TRUE(decoder.calls.empty());
    EXPECT_EQ(c2->findReady("/p.jpg", 300)->width, 4000);
    EXPECT_EQ(c2->findReady("/missing.jpg", 300), nullptr);
    EXPECT_EQ(c2->findReady("", 300), nullptr);

    auto c3 = PhotoPreviewCache::create({ clock.fn(), decoder.fn() });
    c3->ensure("/q.jpg", 300);
    c3->ensure("/q.jpg", 100); // ignored: below 128
    drain();
    c3->ensure("/q.jpg", 600); // 300 serves 600
    drain();
    EXPECT_EQ(decoder.edges(), (std::vector<int> { 300 }));
    EXPECT_EQ(c3->findReady("/q.jpg", 600)->width, 300);
    EXPECT_EQ(c3->findReady("/q.jpg", 200), nullptr); // larger rasters never serve smaller requests
    EXPECT_EQ(c3->findReady("/q.jpg", 0), nullptr);
}

TEST_F(PhotoPreviewCacheTest, InFlightDecodeSatisfiesOrQueues)
{
    decoder.setOpen(false);
    cache->ensure("/a.png", 512);
    cache->ensure("/a.png", 1024); // 512 >= 1024/2: served by the running decode
    cache->ensure("/a.png", 400); // smaller than the running edge: queued
    cache->ensure("/a.png", 400); // no duplicates
    cache->ensure("/a.png", 0); // appended after 400
    drain();
    EXPECT_EQ(decoder.edges(), (std::vector<int> { 512, 400, 0 }));
    EXPECT_EQ(cache->findReady("/a.png", 400)->width, 400);
    EXPECT_EQ(cache->findReady("/a.png", 0)->width, 1000);
}

TEST_F(PhotoPreviewCacheTest, ScrubHoldsBackNewDecodesFor300ms)
{
    cache->setInteractiveScrub(true);
    cache->ensure("/s1.png", 256);
    clock.advance(299ms);
    cache->ensure("/s2.png", 256);
    drain();
    EXPECT_TRUE(decoder.calls.empty());
    clock.advance(1ms);
    cache->ensure("/s3.png", 256);
    drain();
    ASSERT_EQ(decoder.calls.size(), 1u);
    EXPECT_EQ(decoder.calls[0].first, "/s3.png");
    cache->setInteractiveScrub(true); // pushes the hold-off again
    cache->ensure("/s4.png", 256);
    drain();
    EXPECT_EQ(decoder.calls.size(), 1u);
    cache->setInteractiveScrub(false); // queued variants start at once
    drain();
    EXPECT_EQ(decoder.calls.size(), 4u);
    EXPECT_NE(cache->findReady("/s1.png", 256), nullptr);
    EXPECT_NE(cache->findReady("/s4.png", 256), nullptr);
}

TEST_F(PhotoPreviewCacheTest, FailedDecodeIsRememberedAndStillNotifies)
{
    decoder.failPaths = { "/bad.png" };
    int called = 0;
    cache->request("/bad.png", [&] { ++called; });
    cache->ensure("/bad.png", 512);
    drain();
    EXPECT_EQ(called, 1);
    cache->ensure("/bad.png", 512); // not retried
    drain();
    EXPECT_EQ(decoder.calls.size(), 1u);
    EXPECT_EQ(cache->findReady("/bad.png", 512), nullptr);
    cache->clear();
    cache->ensure("/bad.png", 512); // retried after clear
    drain();
    EXPECT_EQ(decoder.calls.size(), 2u);
}

TEST_F(PhotoPreviewCacheTest, CallbacksRunOnceEachInOrder)
{
    std::mutex m;
    std::vector<int> order;
    auto push = [&](int v) {
        return [&, v] {
            std::lock_guard lock(m);
            order.push_back(v);
        };
    };
    cache->request("/c.png", push(1));
    cache->request("/c.png", push(2));
    cache->request("/other.png", push(9));
    cache->request("", push(7));
    cache->request("/c.png", {});
    cache->ensure("/c.png", 512);
    drain();
    cache->ensure("/c.png", 200);
    drain();
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
}

TEST_F(PhotoPreviewCacheTest, CallbackMayCallBackIntoTheCache)
{
    bool found = false;
    cache->request("/r.png", [&] { found = cache->findReady("/r.png", 512) != nullptr; });
    cache->ensure("/r.png", 512);
    drain();
    EXPECT_TRUE(found);
}

TEST_F(PhotoPreviewCacheTest, ColourVariantsAreKeptApartAndDropped)
{
    const SvgColorMap green { { "FF0000", "00FF00" } };
    cache->ensure("/s.svg", 512);
    cache->ensure("/s.svg", 512, green);
    drain();
    EXPECT_EQ(decoder.calls.size(), 2u);
    EXPECT_NE(cache->findReady("/s.svg", 512, green), nullptr);
    const auto gen = cache->generation();
    cache->queueColorVariantDrop("/s.svg", {}); // plain variant: ignored
    cache->queueColorVariantDrop("/s.svg", green);
    cache->queueColorVariantDrop("/s.svg", green);
    EXPECT_NE(cache->findReady("/s.svg", 512, green), nullptr); // only at the sync point
    test::LogCapture log;
    cache->applyPendingColorVariantDrops();
    EXPECT_TRUE(log.contains("dropped 1 of 1 queued colour variant(s)"));
    EXPECT_EQ(cache->generation(), gen + 1);
    EXPECT_EQ(cache->findReady("/s.svg", 512, green), nullptr);
    EXPECT_NE(cache->findReady("/s.svg", 512), nullptr);
    cache->applyPendingColorVariantDrops(); // nothing queued: generation unchanged
    EXPECT_EQ(cache->generation(), gen + 1);
}

TEST_F(PhotoPreviewCacheTest, DecodeOfARetiredVariantIsDiscardedWithoutCallbacks)
{
    const SvgColorMap blue { { "FF0000", "0000FF" } };
    decoder.setOpen(false);
    int called = 0;
    cache->request("/t.svg", [&] { ++called; });
    cache->ensure("/t.svg", 512, blue);
    cache->queueColorVariantDrop("/t.svg", blue);
    cache->applyPendingColorVariantDrops();
    drain();
    EXPECT_EQ(called, 0);
    EXPECT_EQ(cache->findReady("/t.svg", 512, blue), nullptr);
    cache->ensure("/t.svg", 512, blue); // not in flight any more: decodes again
    drain();
    EXPECT_EQ(decoder.calls.size(), 2u);
    EXPECT_EQ(called, 1);
}

TEST_F(PhotoPreviewCacheTest, ClearRaisesGenerationOnlyWithImagesAndSeedKeepsFirst)
{
    cache->clear();
    EXPECT_EQ(cache->generation(), 0u);
    test::LogCapture log;
    cache->seedFullRes("", picture(2, 2));
    cache->seedFullRes("/x.png", RgbaPremulImage {});
    EXPECT_EQ(log.count("cannot seed"), 2);
    cache->seedFullRes("/x.png", picture(8, 4));
    cache->seedFullRes("/x.png", picture(6, 4)); // an existing raster stays
    EXPECT_EQ(cache->findReady("/x.png", 0)->width, 8);
    cache->clear();
    EXPECT_EQ(cache->generation(), 1u);
    EXPECT_EQ(cache->findReady("/x.png", 0), nullptr);
}

TEST(PhotoPreviewCacheReal, DecodesOnThePoolWithThePhotoLoader)
{
    test::TempDir dir("kx-photo-cache");
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const std::string path = (dir / "p.png").string();
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
    auto cache = PhotoPreviewCache::create();
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    cache->request(path, [&] {
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    cache->ensure(path, 128);
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 30s, [&] { return done; }));
    }
    const RgbaPremulImage* ready = cache->findReady(path, 128);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->width, 128);
    EXPECT_EQ(ready->height, 64);
    EXPECT_EQ(ready->pixels[2], 255);
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace
} // namespace kx
