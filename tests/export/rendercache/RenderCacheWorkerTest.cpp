// The render cache worker with a stand-in chunk renderer: duplicate requests, pause, resume and
// clear, failed chunks, and destruction while a chunk renders.

#include "export/RenderCacheWorker.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kx {
namespace {

using namespace std::chrono_literals;

template <typename Pred> bool waitUntil(Pred pred, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

RenderCacheWorker::Request request(std::int64_t chunk, std::int64_t pageId)
{
    RenderCacheWorker::Request r;
    r.chunk = chunk;
    r.startUs = chunk * 2000000;
    r.endUs = r.startUs + 2000000;
    r.pageId = pageId;
    r.streamPath = "/cache/chunk_" + std::to_string(chunk) + "_" + std::to_string(pageId) + ".mp4";
    return r;
}

struct Rendered {
    std::atomic<int> count { 0 };
    std::atomic<int> sleepMs { 0 };
    std::atomic<bool> fail { false };
    RenderCacheWorker::ChunkRenderer renderer()
    {
        return [this](const RenderCacheChunkJob& job) {
            ++count;
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs.load()));
            RenderCacheChunkResult r;
            r.ok = !fail.load();
            r.streamPath = job.outputPath;
            r.frames = 60;
            return r;
        };
    }
};

TEST(RenderCacheWorker, DuplicateRequestsAreDropped)
{
    Rendered rendered;
    RenderCacheWorker worker(nullptr, rendered.renderer());
    worker.enqueue(request(3, 7));
    worker.enqueue(request(3, 7));
    worker.enqueue(request(3, 8));
    EXPECT_EQ(worker.pendingCount(), 2);
}

TEST(RenderCacheWorker, PauseResumeAndClear)
{
    Rendered rendered;
    RenderCacheWorker worker(nullptr, rendered.renderer());
    std::vector<std::pair<qint64, QString>> ready;
    QObject::connect(&worker, &RenderCacheWorker::chunkReady, &worker,
        [&](qint64 chunk, qint64, const QString& path) { ready.emplace_back(chunk, path); });
    test::LogCapture log;
    worker.start();
    worker.start();
    EXPECT_EQ(log.count("RenderCacheWorker: started"), 1);

    worker.pause();
    worker.enqueue(request(1, 1));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rendered.count.load(), 0) << "nothing is rendered while paused";
    worker.clearPending();
    worker.resume();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rendered.count.load(), 0) << "a cleared request is never rendered";

    worker.enqueue(request(2, 1));
    ASSERT_TRUE(waitUntil([&] { return ready.size() == 1; }));
    EXPECT_EQ(ready[0].first, 2);
    EXPECT_EQ(ready[0].second, QStringLiteral("/cache/chunk_2_1.mp4"));

    rendered.fail = true;
    worker.enqueue(request(4, 1));
    ASSERT_TRUE(waitUntil([&] { return log.contains("RenderCacheWorker: chunk 4 render failed (fail-open)"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.size(), 1u);
}

TEST(RenderCacheWorker, DestroyWaitsForChunkInHandAndEmitsNothing)
{
    Rendered rendered;
    rendered.sleepMs = 100;
    int ready = 0;
    test::LogCapture log;
    {
        RenderCacheWorker worker(nullptr, rendered.renderer());
        QObject::connect(&worker, &RenderCacheWorker::chunkReady, &worker, [&] { ++ready; });
        worker.start();
        worker.enqueue(request(5, 1));
        worker.enqueue(request(6, 1));
        ASSERT_TRUE(waitUntil([&] { return rendered.count.load() == 1; }));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(rendered.count.load(), 1) << "the queued chunk is dropped";
    EXPECT_EQ(ready, 0);
    EXPECT_TRUE(log.contains("RenderCacheWorker: stopped"));
}

} // namespace
} // namespace kx
