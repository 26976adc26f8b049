#pragma once

// Background writer of auto-saves: the GUI thread hands over a self-contained save job, a thread
// of the worker's own serialises and writes it, and the result travels back as a signal (connect
// it queued). At most one job waits and one runs; a newer submit replaces a waiting job.

#include "project/storage/ProjectSaveJob.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace kx {

class AutoSaveWorker : public QObject {
    Q_OBJECT

public:
    AutoSaveWorker();
    ~AutoSaveWorker() override;

    AutoSaveWorker(const AutoSaveWorker&) = delete;
    AutoSaveWorker& operator=(const AutoSaveWorker&) = delete;

    void submit(ProjectSaveJob job, std::uint64_t generation, std::uint64_t token);
    // Blocks until no job is waiting or being written.
    void waitUntilIdle();
    // The next write is unconditional (no step-hash shortcut).
    void invalidateLastWrite();

signals:
    void jobFinished(quint64 token, quint64 generation, bool ok, qint64 savedAtMs, qint64 elapsedMs);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_idle;
    std::optional<ProjectSaveJob> m_pending;
    std::uint64_t m_pendingGeneration = 0;
    std::uint64_t m_pendingToken = 0;
    bool m_busy = false;
    bool m_stop = false;
    bool m_lastWriteValid = false;
    std::filesystem::path m_lastStepPath;
    std::uint64_t m_lastHash = 0;
    std::thread m_thread;
};

} // namespace kx
