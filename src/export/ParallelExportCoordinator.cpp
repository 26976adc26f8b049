// Parallel export: render workers over contiguous chunks, one encode sink in timeline order.

#include "export/ParallelExportCoordinator.h"

#include "export/ExportEncodeSink.h"
#include "export/ExportFrameQueue.h"
#include "export/ExportPipeline.h"

#include <QThread>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace kx {

namespace {

constexpr int kJoinTimeoutMs = 120000;

// What the workers share with the consumer. Held by shared pointer so that a worker abandoned after
// the join time-out keeps its queue and flags alive until it ends.
struct ParallelRunShared {
    std::vector<std::unique_ptr<ExportFrameQueue>> queues;
    std::atomic<bool> abortFlag { false };
    std::atomic<int> workerResult { 0 };
};

struct WorkerTask {
    ExportConfig config; // the worker's own render-only copy
    int index = 0;
    int start = 0;
    int end = 0;
    std::int64_t audioOffset = 0;
    std::int64_t totalAudioSamples = 0;
    int audioChannels = 2;
};

bool stillGoing(const ParallelRunShared& shared)
{
    return !shared.abortFlag.load() && shared.workerResult.load() == 0;
}

void runWorker(const std::shared_ptr<ParallelRunShared>& shared, WorkerTask task)
{
    ExportFrameQueue& queue = *shared->queues[static_cast<std::size_t>(task.index)];
    if (shared->abortFlag.load()) {
        queue.pushEndOfStream();
        return;
    }
    const std::int64_t channels = std::max(1, task.audioChannels);
    std::int64_t audioCursor = task.audioOffset;
    task.config.renderOnly = true;
    task.config.startFrame = task.start;
    task.config.endFrame = task.end;
    task.config.frameSink = [&](ExportRenderedFrame&& frame) {
        if (!stillGoing(*shared))
            return false;
        const std::int64_t count = static_cast<std::int64_t>(frame.audio.size()) / channels;
        if (count > 0) {
            frame.audioStartSample = audioCursor;
            audioCursor += count;
            const std::int64_t remaining = task.totalAudioSamples - frame.audioStartSample;
            if (remaining <= 0)
                frame.audio.clear();
            else if (remaining < count)
                frame.audio.resize(static_cast<std::size_t>(remaining * channels));
        }
        return queue.push(std::move(frame)) && stillGoing(*shared);
    };
    int r = 0;
    {
        ExportPipeline pipeline;
        r = pipeline.run(task.config, {});
    }
    if (r != 0 && r != export_result::kCancelled) {
        spdlog::error("ParallelExportCoordinator: worker [{}..{}) rc={}", task.start, task.end, r);
        int expected = 0;
        shared->workerResult.compare_exchange_strong(expected, r);
        shared->abortFlag.store(true);
        queue.close();
    }
    queue.pushEndOfStream();
}

void stopFrom(ParallelRunShared& shared, std::size_t first)
{
    shared.abortFlag.store(true);
    for (std::size_t k = first; k < shared.queues.size(); ++k)
        shared.queues[k]->close();
}

} // namespace

bool detail::parallelExportSwitchValue(const char* value)
{
    if (!value)
        return false;
    std::string v(value);
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return v == "1" || v == "true" || v == "on" || v == "yes";
}

bool detail::parallelExportEnabled()
{
    return parallelExportSwitchValue(std::getenv("KX_EXPORT_PARALLEL"));
}

detail::ParallelExportPlan detail::planParallelExport(int totalFrames, unsigned hardwareThreads)
{
    ParallelExportPlan plan;
    const unsigned h = hardwareThreads < 2 ? 1u : hardwareThreads;
    const int cap = std::clamp(static_cast<int>(h / 2), 1, 4);
    plan.workers = std::min(std::max(totalFrames / 60, 1), cap);
    plan.chunk = (totalFrames + plan.workers - 1) / plan.workers;
    for (int j = 0; j < plan.workers; ++j)
        plan.ranges.emplace_back(std::min(totalFrames, j * plan.chunk), std::min(totalFrames, (j + 1) * plan.chunk));
    return plan;
}

int detail::parallelExportQueueDepth(int width, int height, int workers, int chunk)
{
    const std::uint64_t frameBytes
        = static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(std::max(height, 0)) * 3 / 2;
    const std::uint64_t budget = 1572864000ULL;
    const std::uint64_t m
        = budget / static_cast<std::uint64_t>(std::max(workers, 1)) / std::max<std::uint64_t>(frameBytes, 1);
    const std::uint64_t hi = static_cast<std::uint64_t>(std::max(3, chunk));
    return static_cast<int>(std::clamp<std::uint64_t>(m, 3, hi));
}

int ParallelExportCoordinator::run(const ExportConfig& config, const Progress& progress)
{
    std::int64_t maxEnd = 0;
    for (const ExportSegment& s : config.segments)
        maxEnd = std::max(maxEnd, s.timelineEndUs);
    const int totalFrames = static_cast<int>(exportFrameCount(maxEnd, config.fps));
    const std::int64_t totalAudioSamples
        = (config.includeAudio || config.audioOnly) ? maxEnd * config.audioSampleRate / 1000000 : 0;
    const detail::ParallelExportPlan plan
        = detail::planParallelExport(totalFrames, std::thread::hardware_concurrency());
    const int n = plan.workers;
    if (config.audioOnly || totalFrames < 60 || !detail::parallelExportEnabled() || n <= 1) {
        spdlog::info("ParallelExportCoordinator: N=1, single-threaded path");
        ExportPipeline pipeline;
        return pipeline.run(config, progress);
    }

    spdlog::info("ParallelExportCoordinator: N={} workers, {} frames", n, totalFrames);
    auto sink = std::make_unique<ExportEncodeSink>();
    if (const int r = sink->open(config, totalFrames); r != 0)
        return r;
    const bool nv12 = sink->zeroCopy();
    const auto startTime = std::chrono::steady_clock::now();
    const int queueDepth = detail::parallelExportQueueDepth(config.width, config.height, n, plan.chunk);
    spdlog::info("ParallelExportCoordinator: queue depth={} (chunk={} frames/worker)", queueDepth, plan.chunk);

    auto shared = std::make_shared<ParallelRunShared>();
    for (int j = 0; j < n; ++j)
        shared->queues.push_back(std::make_unique<ExportFrameQueue>(queueDepth));

    std::vector<QThread*> threads;
    for (int j = 0; j < n; ++j) {
        WorkerTask task;
        task.config = config;
        task.config.renderOnlyNv12 = nv12;
        task.index = j;
        task.start = plan.ranges[static_cast<std::size_t>(j)].first;
        task.end = plan.ranges[static_cast<std::size_t>(j)].second;
        // The pipeline mixes a chunk's audio from this sample on; the blocks of adjacent chunks join
        // without gap or overlap.
        if (config.audioSampleRate >= 1 && config.fps >= 1)
            task.audioOffset = std::min<std::int64_t>(
                totalAudioSamples, static_cast<std::int64_t>(task.start) * config.audioSampleRate / config.fps);
        task.totalAudioSamples = totalAudioSamples;
        task.audioChannels = config.audioChannels;
        QThread* t
            = QThread::create([shared, task = std::move(task)]() mutable { runWorker(shared, std::move(task)); });
        t->setObjectName(QStringLiteral("ExportRenderWorker"));
        // Deleted directly after a successful join (which drops this pending deletion); a thread
        // abandoned after the join time-out deletes itself once its worker ends.
        QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
        t->start(QThread::InheritPriority);
        threads.push_back(t);
    }

    int rc = 0;
    bool aborted = false;
    for (int j = 0; j < n && !aborted; ++j) {
        ExportFrameQueue& queue = *shared->queues[static_cast<std::size_t>(j)];
        for (;;) {
            ExportRenderedFrame frame;
            const ExportFrameQueue::PopResult got = queue.pop(frame);
            if (got == ExportFrameQueue::PopResult::EndOfStream)
                break;
            if (got == ExportFrameQueue::PopResult::Closed) {
                aborted = true;
                stopFrom(*shared, static_cast<std::size_t>(j));
                break;
            }
            if (const int r = sink->pushFrame(frame); r != 0) {
                spdlog::error("ParallelExportCoordinator: sink error {}", r);
                rc = r;
                aborted = true;
                stopFrom(*shared, static_cast<std::size_t>(j));
                break;
            }
            if (progress) {
                const double elapsed
                    = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
                if (!progress(sink->framesEncoded(), totalFrames, elapsed)) {
                    aborted = true;
                    stopFrom(*shared, static_cast<std::size_t>(j));
                    break;
                }
            }
        }
    }

    for (QThread* t : threads) {
        if (t->wait(kJoinTimeoutMs)) {
            delete t;
            continue;
        }
        spdlog::critical(
            "ParallelExportCoordinator: worker thread did not finish within {}ms; abandoning", kJoinTimeoutMs);
        if (rc == 0)
            rc = export_result::kRendererFail;
    }
    for (auto& q : shared->queues)
        q->closeAndDiscard();

    int finalCode = rc;
    if (finalCode == 0)
        finalCode = shared->workerResult.load();
    if (finalCode == 0 && aborted)
        finalCode = export_result::kCancelled;
    if (finalCode == 0)
        finalCode = sink->flushAndClose();
    spdlog::info("ParallelExportCoordinator: rc={} frames={}", finalCode, sink->framesEncoded());
    return finalCode;
}

} // namespace kx
