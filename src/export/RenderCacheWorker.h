#pragma once

// The render cache's background thread: turns build requests into chunk files one at a time and
// announces each finished chunk with `chunkReady` (emitted on the worker thread). The owner (the
// editor session, on the GUI thread) starts it once, enqueues requests, pauses and resumes it,
// clears its queue when the project changes, and deletes it; the destructor stops the thread after
// the chunk in hand (whose result is then dropped).

#include "export/RenderCacheChunk.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class QThread;

namespace kx {

class RenderCacheWorker : public QObject {
    Q_OBJECT
public:
    struct Request {
        PageState page;
        std::int64_t chunk = 0;
        std::int64_t startUs = 0;
        std::int64_t endUs = 0;
        std::int64_t pageId = 0;
        std::int32_t fps = 30;
        std::string streamPath; // UTF-8
        std::string shaderDir;
    };
    // Renders one chunk; the default is renderRenderCacheChunk.
    using ChunkRenderer = std::function<RenderCacheChunkResult(const RenderCacheChunkJob&)>;

    explicit RenderCacheWorker(QObject* parent = nullptr, ChunkRenderer renderer = {});
    ~RenderCacheWorker() override;
    RenderCacheWorker(const RenderCacheWorker&) = delete;
    RenderCacheWorker& operator=(const RenderCacheWorker&) = delete;

    void start();
    // Drops the request when one for the same chunk and page is already queued.
    void enqueue(Request request);
    void clearPending();
    void pause();
    void resume();
    void stop();
    int pendingCount() const;

signals:
    void chunkReady(qint64 chunk, qint64 pageId, QString streamPath);

private:
    void threadLoop();

    ChunkRenderer m_renderer;
    QThread* m_thread = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_queue;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_pause { false };
};

} // namespace kx
