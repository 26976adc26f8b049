// The bounded queues between the playback pipeline's threads.
#include "core/playback/AvRefQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kx::playback {
namespace {

AVPacket* packetWithPts(std::int64_t pts)
{
    AVPacket* p = av_packet_alloc();
    av_new_packet(p, 4);
    p->pts = pts;
    return p;
}

struct OwnedPacket {
    explicit OwnedPacket(std::int64_t pts)
        : p(packetWithPts(pts))
    {
    }
    ~OwnedPacket() { av_packet_free(&p); }
    AVPacket* p;
};

TEST(AvRefQueue, KeepsOrderAndOwnReferences)
{
    PacketQueue q(4);
    {
        OwnedPacket a(1);
        OwnedPacket b(2);
        EXPECT_EQ(q.push(a.p), 1);
        EXPECT_EQ(q.push(b.p), 2);
    } // the callers' packets are gone; the queue holds its own references
    q.pushEndMarker();
    auto first = q.pop(0);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->pts, 1);
    EXPECT_EQ((*q.pop(0))->pts, 2);
    auto marker = q.pop(0);
    ASSERT_TRUE(marker);
    EXPECT_FALSE(*marker); // the end marker is an empty element
    EXPECT_FALSE(q.pop(0));
    EXPECT_FALSE(q.pop(5)); // waits 5 ms, then nothing
}

TEST(AvRefQueue, FullQueueBlocksUntilAPopOrDrops)
{
    PacketQueue q(1);
    OwnedPacket a(1);
    ASSERT_EQ(q.push(a.p), 1);
    std::atomic<bool> pushed { false };
    std::thread pusher([&] {
        q.push(a.p);
        pushed.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pushed.load());
    EXPECT_TRUE(q.pop(0));
    pusher.join();
    EXPECT_TRUE(pushed.load());
    EXPECT_EQ(q.size(), 1);

    FrameQueue dropping(1, true);
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_GRAY8;
    f->width = f->height = 2;
    av_frame_get_buffer(f, 0);
    EXPECT_EQ(dropping.push(f), 1);
    EXPECT_EQ(dropping.push(f), -1); // dropped at once, never blocks
    EXPECT_EQ(dropping.size(), 1);
    av_frame_free(&f);
}

TEST(AvRefQueue, EndMarkerIgnoresCapacity)
{
    PacketQueue q(1);
    OwnedPacket a(1);
    q.push(a.p);
    q.pushEndMarker();
    EXPECT_EQ(q.size(), 2);
}

TEST(AvRefQueue, CloseWakesBlockedPushersAndPoppersAndKeepsHandingOut)
{
    PacketQueue q(1);
    OwnedPacket a(1);
    q.push(a.p);
    std::thread pusher([&] { EXPECT_EQ(q.push(a.p), -1); });
    PacketQueue empty(1);
    std::thread popper([&] { EXPECT_FALSE(empty.pop(-1)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    q.close();
    empty.close();
    pusher.join();
    popper.join();
    EXPECT_TRUE(q.pop(-1)); // what it held still comes out
    EXPECT_FALSE(q.pop(-1));
    EXPECT_EQ(q.push(a.p), -1);
    EXPECT_TRUE(q.closed());
}

TEST(AvRefQueue, ClearAndCapacityChangesWakePushers)
{
    PacketQueue q(1);
    OwnedPacket a(1);
    q.push(a.p);
    std::thread pusher([&] { EXPECT_EQ(q.push(a.p), 1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    q.clear();
    pusher.join();
    std::thread second([&] { EXPECT_EQ(q.push(a.p), 2); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    q.setCapacity(2);
    second.join();
    q.setCapacity(0);
    EXPECT_EQ(q.capacity(), 1);
}

TEST(AvRefQueue, AbandonedPushIsReleasedInsteadOfQueued)
{
    PacketQueue q(1);
    OwnedPacket a(1);
    q.push(a.p);
    std::atomic<bool> stale { false };
    std::thread pusher([&] { EXPECT_EQ(q.push(a.p, [&] { return stale.load(); }), -1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A seek: mark everything in flight stale, then clear.
    stale.store(true);
    q.clear();
    pusher.join();
    EXPECT_EQ(q.size(), 0);
}

TEST(AvRefQueue, InspectAndWalkTheOldest)
{
    PacketQueue q(8);
    for (int i = 1; i <= 5; ++i) {
        OwnedPacket p(i * 10);
        q.push(p.p);
    }
    std::int64_t head = 0;
    EXPECT_TRUE(q.inspectFront([&](const AVPacket* p) { head = p->pts; }));
    EXPECT_EQ(head, 10);
    std::vector<std::int64_t> seen;
    q.forOldest(3, [&](const AVPacket* p) { seen.push_back(p->pts); });
    EXPECT_EQ(seen, (std::vector<std::int64_t> { 10, 20, 30 }));
    PacketQueue none(1);
    EXPECT_FALSE(none.inspectFront([](const AVPacket*) {}));
}

} // namespace
} // namespace kx::playback
