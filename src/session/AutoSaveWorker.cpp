#include "session/AutoSaveWorker.h"

#include <QDateTime>

#include <spdlog/spdlog.h>

#include <chrono>
#include <exception>
#include <utility>

namespace kx {

AutoSaveWorker::AutoSaveWorker()
{
    m_thread = std::thread([this] { run(); });
}

AutoSaveWorker::~AutoSaveWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void AutoSaveWorker::submit(ProjectSaveJob job, std::uint64_t generation, std::uint64_t token)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(job);
        m_pendingGeneration = generation;
        m_pendingToken = token;
    }
    m_work.notify_one();
}

void AutoSaveWorker::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_pending && !m_busy; });
}

void AutoSaveWorker::invalidateLastWrite()
{
    std::lock_guard lock(m_mutex);
    m_lastWriteValid = false;
}

void AutoSaveWorker::run()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_work.wait(lock, [this] { return m_pending.has_value() || m_stop; });
        if (!m_pending)
            return; // stop, nothing left to write
        ProjectSaveJob job = std::move(*m_pending);
        m_pending.reset();
        const std::uint64_t generation = m_pendingGeneration;
        const std::uint64_t token = m_pendingToken;
        m_busy = true;
        std::optional<std::uint64_t> hint;
        if (m_lastWriteValid && job.stepPath == m_lastStepPath)
            hint = m_lastHash;
        const std::filesystem::path stepPath = job.stepPath;
        lock.unlock();

        const auto started = std::chrono::steady_clock::now();
        bool ok = false;
        try {
            ok = writeSaveJob(std::move(job), &hint);
        } catch (const std::exception& e) {
            spdlog::error("auto-save: serialisation failed: {}", e.what());
            ok = false;
        }
        const auto elapsed = std::chrono::steady_clock::now() - started;

        lock.lock();
        if (ok && hint) {
            m_lastStepPath = stepPath;
            m_lastHash = *hint;
            m_lastWriteValid = true;
        } else {
            m_lastWriteValid = false;
        }
        m_busy = false;
        lock.unlock();
        m_idle.notify_all();

        emit jobFinished(token, generation, ok, QDateTime::currentMSecsSinceEpoch(),
            std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }
}

} // namespace kx
