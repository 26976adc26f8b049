#pragma once
// Shared state of the atlas registry. Worker threads hold it by shared ownership, so a worker that
// shutdown had to detach can finish its build safely even after the registry object is gone; it
// then finds no owner to signal and publishes nothing.
#include "core/atlas/ThumbnailAtlasRegistry.h"

#include <QHash>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kx::atlasregistry {

using Registry = ThumbnailAtlasRegistry;
using State = ThumbnailAtlasRegistry::State;

inline constexpr int kShutdownBudgetMs = 500;

struct Core : std::enable_shared_from_this<Core> {
    mutable std::mutex mutex;
    std::condition_variable cv;
    QHash<QString, State> states;
    QHash<QString, std::shared_ptr<ThumbnailAtlas>> atlases;
    QHash<QString, QImage> heroes;
    std::deque<Registry::BuildJob> queue;
    QHash<QString, Registry::InFlightBuild> inFlight;
    std::uint64_t nextSeq = 1;
    std::vector<std::thread> workers;
    bool stop = false;
    std::atomic<bool> paused { false };
    std::vector<std::shared_ptr<std::atomic<bool>>> exited;
    std::atomic<std::uint64_t> generation { 0 };
    bool started = false;

    unsigned hardwareThreads = 0;
    Registry::BuildFunction build;

    // Signal emission: the owner, while it lives, and the emissions in progress per thread.
    std::mutex ownerMutex;
    std::condition_variable ownerCv;
    Registry* owner = nullptr;
    std::unordered_map<std::thread::id, int> emitting;

    // Calls f(owner) unless the registry object is already gone. Never called with `mutex` held.
    template <class F> void emitSignal(F&& f)
    {
        Registry* target = nullptr;
        {
            std::lock_guard<std::mutex> lock(ownerMutex);
            target = owner;
            if (!target) {
                return;
            }
            ++emitting[std::this_thread::get_id()];
        }
        struct Done {
            Core* core;
            ~Done() { core->endEmit(); }
        } done { this };
        f(target);
    }
    void endEmit();
    // Detaches the owner, waiting for emissions of other threads to finish.
    void detachOwner();

    // Pool and jobs (worker side).
    void ensureWorkerStarted_locked();
    void workerLoop(int index);
    void runJob(const Registry::BuildJob& job, const std::shared_ptr<std::atomic<bool>>& cancel,
        std::uint64_t workerGeneration);
    void publishBroken(const Registry::BuildJob& job, const char* reason, std::uint64_t workerGeneration);
    bool isCurrentJob_locked(const QString& hash, std::uint64_t seq, std::uint64_t workerGeneration) const;
    void shutdown();
};

} // namespace kx::atlasregistry
