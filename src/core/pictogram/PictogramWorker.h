#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace kx {

class PictogramCache;

// One background thread that turns queued source paths into pictograms: from the dump file
// when there is one, otherwise from the installed generator; stores each in the cache and
// announces it through the ready callback (on the worker thread). Keys are queued first in,
// first out, and a key that is queued or in progress is never queued twice.
class PictogramWorker {
public:
    using Generator = std::function<std::optional<std::vector<float>>(const std::string& key)>;
    using ReadyCallback = std::function<void(const QString& key)>;

    explicit PictogramWorker(PictogramCache* cache);
    ~PictogramWorker();
    PictogramWorker(const PictogramWorker&) = delete;
    PictogramWorker& operator=(const PictogramWorker&) = delete;

    void setGenerator(Generator generator);
    void setReadyCallback(ReadyCallback callback);

    // Starts the thread unless it runs.
    void start();
    // Stops and joins the thread, waiting for a pictogram in progress; queued keys stay queued.
    void stop();
    // While paused the thread finishes its current key and takes no new one.
    void setPaused(bool paused);
    // Queues the key unless the cache holds it in memory or it is already pending.
    void enqueue(const std::string& key);
    // Obtains, stores and announces one pictogram (runs on the worker thread).
    void processOne(const std::string& key);

    bool isRunning() const { return m_running.load(); }
    // Keys queued or in progress.
    std::size_t pendingCount() const;

private:
    void run();
    void joinFinishedThread();

    PictogramCache* m_cache;
    ReadyCallback m_ready;
    Generator m_generator;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_queue;
    std::unordered_set<std::string> m_pending;
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_paused { false };
};

} // namespace kx
