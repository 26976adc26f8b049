#include "core/pictogram/PictogramWorker.h"

#include "core/pictogram/PictogramCache.h"

#include <spdlog/spdlog.h>

namespace kx {

PictogramWorker::PictogramWorker(PictogramCache* cache)
    : m_cache(cache)
{
}

PictogramWorker::~PictogramWorker()
{
    stop();
}

void PictogramWorker::setGenerator(Generator generator)
{
    std::lock_guard lock(m_mutex);
    m_generator = std::move(generator);
}

void PictogramWorker::setReadyCallback(ReadyCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_ready = std::move(callback);
}

void PictogramWorker::start()
{
    if (m_running.exchange(true)) {
        return;
    }
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
        return; // restarted from its own callback: this thread simply keeps running
    }
    joinFinishedThread();
    m_thread = std::thread([this] { run(); });
}

void PictogramWorker::stop()
{
    if (!m_running.exchange(false)) {
        joinFinishedThread();
        return;
    }
    {
        // Taking the lock orders the flag change before any wait that has not begun yet, so the
        // wake-up below cannot be missed.
        std::lock_guard lock(m_mutex);
    }
    m_wake.notify_all();
    joinFinishedThread();
}

void PictogramWorker::joinFinishedThread()
{
    // Stopped from its own ready callback or generator, the thread ends by itself after the
    // current key; it is joined by the next start, stop or the destructor on another thread.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

void PictogramWorker::setPaused(bool paused)
{
    m_paused.exchange(paused);
    if (!paused) {
        {
            std::lock_guard lock(m_mutex);
        }
        m_wake.notify_one();
    }
}

void PictogramWorker::enqueue(const std::string& key)
{
    if (key.empty()) {
        return;
    }
    if (m_cache && m_cache->find(key)) {
        return;
    }
    std::unique_lock lock(m_mutex);
    if (!m_pending.insert(key).second) {
        return;
    }
    m_queue.push_back(key);
    lock.unlock();
    m_wake.notify_one();
}

std::size_t PictogramWorker::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

void PictogramWorker::run()
{
    while (m_running.load()) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return !m_running.load() || (!m_paused.load() && !m_queue.empty()); });
        if (!m_running.load()) {
            return;
        }
        if (!m_paused.load() && !m_queue.empty()) {
            const std::string key = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            processOne(key);
            lock.lock();
            m_pending.erase(key);
        }
    }
}

void PictogramWorker::processOne(const std::string& key)
{
    std::optional<std::vector<float>> result;
    if (m_cache) {
        result = m_cache->loadFromDisk(key);
    }
    if (!result) {
        Generator generator;
        {
            std::lock_guard lock(m_mutex);
            generator = m_generator;
        }
        if (generator) {
            result = generator(key);
        }
    }
    if (!result) {
        SPDLOG_DEBUG("PictogramWorker: '{}' returned empty pictogram", key);
        result.emplace();
    }
    if (m_cache) {
        m_cache->store(key, *result);
    }
    ReadyCallback ready;
    {
        std::lock_guard lock(m_mutex);
        ready = m_ready;
    }
    if (ready) {
        ready(QString::fromStdString(key));
    }
}

} // namespace kx
