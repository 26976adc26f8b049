// The atlas registry's worker pool: starting it, the worker loop, one build per job with its
// callbacks and publication, and the bounded shutdown.
#include "core/atlas/AtlasRegistryCore.h"

#include "platform/thread/ThreadPriority.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <exception>
#include <system_error>

namespace kx::atlasregistry {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

const char* modeName(std::int32_t mode)
{
    return mode == 0 ? "Dense" : mode == 1 ? "Sparse" : "?";
}

ThumbnailAtlasBuilder::BuildResult runRealBuilder(const Registry::BuildJob& job, const std::filesystem::path& sidecar,
    const std::atomic<bool>* cancel, const ThumbnailAtlasBuilder::HeroFrameCallback& onHero,
    const ThumbnailAtlasBuilder::ProgressiveAtlasCallback& onProgressive,
    const ThumbnailAtlasBuilder::SlotReadyCallback& onSlot)
{
    ThumbnailAtlasBuilder builder;
    builder.thumbWidth = 80;
    builder.thumbHeight = 80;
    builder.anchorUs = 1000000;
    builder.mode = job.mode;
    builder.rotation90Step = job.rotation90Step;
    builder.parallelReaders = 0;
    builder.readerChunk = 0;
    return builder.buildAndWrite(job.sourcePath.toStdString(), job.hash.toStdString(), sidecar, cancel, onHero,
        job.durationHintUs, onProgressive, onSlot);
}

} // namespace

void Core::endEmit()
{
    std::lock_guard<std::mutex> lock(ownerMutex);
    const auto it = emitting.find(std::this_thread::get_id());
    if (it != emitting.end() && --it->second == 0) {
        emitting.erase(it);
    }
    ownerCv.notify_all();
}

void Core::detachOwner()
{
    std::unique_lock<std::mutex> lock(ownerMutex);
    owner = nullptr;
    // Emissions already under way on other threads still use the object: let them finish. The
    // calling thread's own (a receiver destroying the registry) cannot be waited for.
    const auto self = std::this_thread::get_id();
    ownerCv.wait(lock, [&] {
        for (const auto& [id, n] : emitting) {
            if (id != self && n > 0) {
                return false;
            }
        }
        return true;
    });
}

void Core::ensureWorkerStarted_locked()
{
    if (started && !workers.empty()) {
        return;
    }
    const unsigned c = hardwareThreads != 0 ? hardwareThreads : std::thread::hardware_concurrency();
    const int count = Registry::poolSizeFor(c);
    exited.clear();
    for (int i = 0; i < count; ++i) {
        exited.push_back(std::make_shared<std::atomic<bool>>(false));
    }
    stop = false;
    ++generation;
    cv.notify_all();
    started = true;
    const std::shared_ptr<Core> self = shared_from_this();
    for (int i = 0; i < count; ++i) {
        try {
            workers.emplace_back([self, i] { self->workerLoop(i); });
        } catch (const std::system_error& e) {
            SPDLOG_ERROR("ThumbnailAtlasRegistry: worker {} could not be started: {}", i, e.what());
            exited[static_cast<std::size_t>(i)]->store(true);
        }
    }
    SPDLOG_INFO(
        "ThumbnailAtlasRegistry: worker pool started ({} threads, generation={})", workers.size(), generation.load());
}

bool Core::isCurrentJob_locked(const QString& hash, std::uint64_t seq, std::uint64_t workerGeneration) const
{
    // A worker of an older pool (detached at shutdown) never publishes into the current maps.
    if (workerGeneration != generation.load()) {
        return false;
    }
    const auto it = inFlight.constFind(hash);
    return it != inFlight.constEnd() && it->seq == seq && it->cancel && !it->cancel->load();
}

void Core::workerLoop(int index)
{
    std::shared_ptr<std::atomic<bool>> exitedFlag;
    std::uint64_t myGeneration = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (static_cast<std::size_t>(index) < exited.size()) {
            exitedFlag = exited[static_cast<std::size_t>(index)];
        }
        myGeneration = generation.load();
    }
    struct MarkExited {
        std::shared_ptr<std::atomic<bool>> flag;
        ~MarkExited()
        {
            if (flag) {
                flag->store(true);
            }
        }
    } markExited { exitedFlag };
    platform::setCurrentThreadPriority(platform::ThreadPriority::Lowest);

    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        if (generation.load() != myGeneration) {
            return;
        }
        cv.wait(lock, [&] { return stop || generation.load() != myGeneration || (!paused.load() && !queue.empty()); });
        if (stop || generation.load() != myGeneration) {
            return;
        }
        Registry::BuildJob job = std::move(queue.front());
        queue.pop_front();
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        inFlight.insert(job.hash, Registry::InFlightBuild { job.seq, cancel, myGeneration });
        lock.unlock();

        try {
            runJob(job, cancel, myGeneration);
        } catch (const std::exception& e) {
            SPDLOG_ERROR(
                "ThumbnailAtlasRegistry: worker: build threw for hash={}: {}", job.hash.toStdString(), e.what());
            publishBroken(job, "exception", myGeneration);
        } catch (...) {
            SPDLOG_ERROR(
                "ThumbnailAtlasRegistry: worker: build threw unknown exception for hash={}", job.hash.toStdString());
            publishBroken(job, "exception", myGeneration);
        }

        lock.lock();
        const auto it = inFlight.find(job.hash);
        if (it != inFlight.end() && it->seq == job.seq) {
            inFlight.erase(it);
        }
    }
}

void Core::runJob(
    const Registry::BuildJob& job, const std::shared_ptr<std::atomic<bool>>& cancel, std::uint64_t workerGeneration)
{
    const std::string hash = job.hash.toStdString();
    const QString qhash = job.hash;
    SPDLOG_INFO("ThumbnailAtlasRegistry: worker: build start (mode_requested={}) hash={} path={}", modeName(job.mode),
        hash, stripBaseDirPrefix(job.sourcePath.toStdString()));
    {
        std::error_code ec;
        std::filesystem::create_directories(job.atlasDir, ec);
        if (ec) {
            SPDLOG_ERROR("ThumbnailAtlasRegistry: worker: create_directories('{}') failed: {}",
                pathToUtf8(job.atlasDir), ec.message());
        }
    }
    const std::filesystem::path sidecar = Registry::sidecarPathFor(job.atlasDir, job.hash);
    const Clock::time_point start = Clock::now();
    std::atomic<bool> heroEmitted { false };

    const auto onHero = [this, &job, &qhash, &hash, start, &heroEmitted, workerGeneration](const QImage& image) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!isCurrentJob_locked(qhash, job.seq, workerGeneration)) {
                return;
            }
            heroes.insert(qhash, image);
        }
        SPDLOG_INFO("ThumbnailAtlasRegistry: worker: firstFrameReady emit hash={} hero_wall_ms={} (full atlas still "
                    "building)",
            hash, msSince(start));
        heroEmitted = true;
        emitSignal([&](Registry* r) { emit r->firstFrameReady(qhash, image); });
    };
    const auto onProgressive = [this, &job, &qhash, &hash, workerGeneration](std::shared_ptr<ThumbnailAtlas> atlas) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!isCurrentJob_locked(qhash, job.seq, workerGeneration)) {
                return;
            }
            atlases.insert(qhash, std::move(atlas));
        }
        SPDLOG_INFO("ThumbnailAtlasRegistry: worker: progressive atlas allocated hash={} (placeholder-filled, "
                    "streaming next)",
            hash);
        emitSignal([&](Registry* r) { emit r->atlasProgressiveStarted(qhash); });
    };
    const auto onSlot = [this, &qhash](std::uint32_t slot, const QImage&) {
        emitSignal([&](Registry* r) { emit r->atlasSlotReady(qhash, slot); });
    };

    ThumbnailAtlasBuilder::BuildResult result = build
        ? build(job, sidecar, cancel.get(), onHero, onProgressive, onSlot)
        : runRealBuilder(job, sidecar, cancel.get(), onHero, onProgressive, onSlot);
    const std::int64_t wallMs = msSince(start);
    if (!heroEmitted.load()) {
        SPDLOG_DEBUG(
            "ThumbnailAtlasRegistry: worker: no hero frame emitted for hash={} (decode never produced a usable "
            "first slot, or build cancelled before first decode landed)",
            hash);
    }

    bool stopped = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = stop || generation.load() != workerGeneration;
    }
    if (cancel->load() || stopped) {
        SPDLOG_INFO("ThumbnailAtlasRegistry: worker: build cancelled for hash={} (wallMs={}, atlas={})", hash, wallMs,
            result.atlas ? "present" : "null");
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = inFlight.constFind(qhash);
        // Only this job's own progressive atlas is dropped: never an atlas published since.
        if (it != inFlight.constEnd() && it->seq == job.seq && workerGeneration == generation.load()
            && states.value(qhash, Registry::Missing) == Registry::Building) {
            atlases.remove(qhash);
        }
        return;
    }
    if (!result.atlas) {
        SPDLOG_ERROR("ThumbnailAtlasRegistry: worker: build done hash={} FAILED (wallMs={})", hash, wallMs);
        publishBroken(job, "builder-returned-null", workerGeneration);
        return;
    }
    SPDLOG_INFO("ThumbnailAtlasRegistry: worker: build done (mode_effective={}, mode_requested={}): hash={} slots={} "
                "anchor_us={} padded={} decode_time_ms={}",
        modeName(result.mode), modeName(job.mode), hash, result.atlas->count(), result.atlas->anchorUs(),
        result.paddedSlots, wallMs);
    if (job.mode == ThumbnailAtlasBuilder::Sparse && result.mode == ThumbnailAtlasBuilder::Dense) {
        SPDLOG_WARN("ThumbnailAtlasRegistry: worker: sparse build fell back to dense (likely no keyframe index): "
                    "hash={}, source={}",
            hash, stripBaseDirPrefix(job.sourcePath.toStdString()));
    }
    if (result.paddedSlots > 0) {
        SPDLOG_WARN("ThumbnailAtlasRegistry: worker: degraded build hash={} padded={} (still transitioning to Ready -- "
                    "the strip will render opaque-black for the missed anchors)",
            hash, result.paddedSlots);
    }
    // The builder's in-memory copy is not needed: the published atlas maps the sidecar just written.
    result.atlas.reset();

    std::unique_ptr<ThumbnailAtlas> mapped = ThumbnailAtlas::loadFromFile(sidecar);
    if (!mapped || !mapped->isValid()) {
        SPDLOG_ERROR("ThumbnailAtlasRegistry: worker: post-build mmap failed for hash={} sidecar='{}' -- transitioning "
                     "to Broken",
            hash, pathToUtf8(sidecar));
        publishBroken(job, "post-build-mmap-failed", workerGeneration);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!isCurrentJob_locked(qhash, job.seq, workerGeneration)) {
            SPDLOG_INFO("ThumbnailAtlasRegistry: worker: build for hash={} finished after it was invalidated -- "
                        "dropping the atlas",
                hash);
            return;
        }
        atlases.insert(qhash, std::shared_ptr<ThumbnailAtlas>(std::move(mapped)));
        states.insert(qhash, Registry::Ready);
        SPDLOG_INFO("ThumbnailAtlasRegistry: transition: Building->Ready hash={} durationMs={} hero_retained={}", hash,
            wallMs, heroes.contains(qhash) ? "yes" : "no");
    }
    emitSignal([&](Registry* r) {
        emit r->atlasStateChanged(qhash, Registry::Ready);
        emit r->atlasReady(qhash);
    });
}

void Core::publishBroken(const Registry::BuildJob& job, const char* reason, std::uint64_t workerGeneration)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!isCurrentJob_locked(job.hash, job.seq, workerGeneration)) {
            return;
        }
        states.insert(job.hash, Registry::Broken);
        atlases.remove(job.hash);
        heroes.remove(job.hash);
        SPDLOG_INFO(
            "ThumbnailAtlasRegistry: transition: Building->Broken hash={} reason={}", job.hash.toStdString(), reason);
    }
    emitSignal([&](Registry* r) {
        emit r->atlasStateChanged(job.hash, Registry::Broken);
        emit r->atlasBroken(job.hash);
    });
}

void Core::shutdown()
{
    std::vector<std::thread> stopping;
    std::vector<std::shared_ptr<std::atomic<bool>>> stoppingExited;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!started && workers.empty()) {
            return;
        }
        stop = true;
        for (auto it = inFlight.begin(); it != inFlight.end(); ++it) {
            if (it->cancel) {
                it->cancel->store(true);
            }
        }
        started = false;
        // Take the threads over, so that a pool started meanwhile by another caller is not touched.
        stopping = std::move(workers);
        workers.clear();
        stoppingExited = exited;
    }
    cv.notify_all();

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kShutdownBudgetMs);
    for (std::size_t i = 0; i < stopping.size(); ++i) {
        if (!stopping[i].joinable()) {
            continue;
        }
        const std::shared_ptr<std::atomic<bool>> flag = i < stoppingExited.size() ? stoppingExited[i] : nullptr;
        while (flag && !flag->load() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (stopping[i].get_id() == std::this_thread::get_id()) {
            // Shut down from inside one of our own workers (a receiver on its thread): it cannot join itself.
            stopping[i].detach();
        } else if (flag && flag->load()) {
            stopping[i].join();
            SPDLOG_DEBUG("ThumbnailAtlasRegistry: shutdown: worker {} joined cleanly", i);
        } else {
            SPDLOG_WARN("ThumbnailAtlasRegistry: shutdown: worker {} did not observe cancel within the shared {} ms "
                        "budget; detaching thread (it will exit on its next abort-flag check)",
                i, kShutdownBudgetMs);
            stopping[i].detach();
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.clear();
        atlases.clear();
        heroes.clear();
        states.clear();
    }
    SPDLOG_INFO("ThumbnailAtlasRegistry: shutdown complete");
}

} // namespace kx::atlasregistry
