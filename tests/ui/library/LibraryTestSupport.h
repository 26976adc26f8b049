#pragma once
// Helpers of the library store tests: generated files, a per-test user folder, the two-phase
// import driven as the panels drive it (prepare on Qt's global pool, commit through the event loop).
#include "support/LibraryTestEnv.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kx::test {

// Spins the event loop until `done` holds or `timeoutMs` passes; true when it holds.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One import batch: every prepare runs in turn on one worker of Qt's global pool, each result is
// posted to the GUI thread and committed there. Returns the commits' results in batch order once
// all arrived (the caller spins the loop through waitUntil).
template <typename Asset> struct ImportBatch {
    std::vector<std::optional<Asset>> results;
    std::atomic<int> posted { 0 };
    int committed = 0;
    std::vector<bool> committedOnGuiThread;
};

template <typename Asset>
std::shared_ptr<ImportBatch<Asset>> startImportBatch(
    std::vector<std::function<std::optional<Asset>()>> prepares, std::function<std::optional<Asset>(Asset)> commit)
{
    auto batch = std::make_shared<ImportBatch<Asset>>();
    const std::size_t n = prepares.size();
    batch->results.resize(n);
    batch->committedOnGuiThread.resize(n, false);
    QObject* gui = QCoreApplication::instance();
    QThreadPool::globalInstance()->start([batch, prepares = std::move(prepares), commit, gui] {
        for (std::size_t i = 0; i < prepares.size(); ++i) {
            std::optional<Asset> prepared = prepares[i]();
            QMetaObject::invokeMethod(
                gui,
                [batch, i, prepared = std::move(prepared), commit]() mutable {
                    batch->committedOnGuiThread[i] = QThread::currentThread() == QCoreApplication::instance()->thread();
                    if (prepared)
                        batch->results[i] = commit(std::move(*prepared));
                    ++batch->committed;
                },
                Qt::QueuedConnection);
            ++batch->posted;
        }
    });
    return batch;
}

} // namespace kx::test
