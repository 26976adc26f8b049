// The render cache's worker thread: one chunk at a time, pausable, stoppable.

#include "export/RenderCacheWorker.h"

#include "core/cutout/CutoutBakeStore.h"

#include <QThread>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

RenderCacheWorker::RenderCacheWorker(QObject* parent, ChunkRenderer renderer)
    : QObject(parent)
    , m_renderer(renderer ? std::move(renderer) : ChunkRenderer(&renderRenderCacheChunk))
{
}

RenderCacheWorker::~RenderCacheWorker()
{
    stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
    }
    delete m_thread;
}

void RenderCacheWorker::start()
{
    if (m_thread && m_thread->isRunning())
        return;
    m_stop.store(false);
    delete m_thread;
    m_thread = QThread::create([this] { threadLoop(); });
    m_thread->setObjectName(QStringLiteral("RenderCacheWorker"));
    m_thread->start(QThread::InheritPriority);
    spdlog::info("RenderCacheWorker: started");
}

void RenderCacheWorker::enqueue(Request request)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool queued = std::any_of(m_queue.begin(), m_queue.end(),
            [&](const Request& r) { return r.chunk == request.chunk && r.pageId == request.pageId; });
        if (queued)
            return;
        m_queue.push_back(std::move(request));
    }
    m_wake.notify_one();
}

void RenderCacheWorker::clearPending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}

void RenderCacheWorker::pause()
{
    m_pause.store(true);
}

void RenderCacheWorker::resume()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pause.store(false);
    }
    m_wake.notify_all();
}

void RenderCacheWorker::stop()
{
    if (!m_thread || !m_thread->isRunning())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop.store(true);
        m_pause.store(false);
    }
    m_wake.notify_all();
    m_thread->wait();
    spdlog::info("RenderCacheWorker: stopped");
}

int RenderCacheWorker::pendingCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_queue.size());
}

void RenderCacheWorker::threadLoop()
{
    for (;;) {
        if (m_stop.load())
            return;
        Request request;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop.load() || (!m_pause.load() && !m_queue.empty()); });
            if (m_stop.load())
                return;
            request = std::move(m_queue.front());
            m_queue.pop_front();
        }
        RenderCacheChunkJob job;
        job.page = std::move(request.page);
        job.startUs = request.startUs;
        job.endUs = request.endUs;
        job.fps = request.fps;
        job.maxWidth = 1920;
        job.maxHeight = 1080;
        job.outputPath = request.streamPath;
        job.shaderDir = request.shaderDir;
        CutoutBakeStore::waitForAll();
        const RenderCacheChunkResult result = m_renderer(job);
        if (m_stop.load())
            return;
        if (!result.ok) {
            spdlog::warn("RenderCacheWorker: chunk {} render failed (fail-open)", request.chunk);
            continue;
        }
        emit chunkReady(request.chunk, request.pageId, QString::fromUtf8(result.streamPath.c_str()));
    }
}

} // namespace kx
