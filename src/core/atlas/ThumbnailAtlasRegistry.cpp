#include "core/atlas/ThumbnailAtlasRegistry.h"

#include "core/atlas/AtlasRegistryCore.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

using atlasregistry::Core;

ThumbnailAtlasRegistry::ThumbnailAtlasRegistry(QObject* parent)
    : ThumbnailAtlasRegistry(Options {}, parent)
{
}

ThumbnailAtlasRegistry::ThumbnailAtlasRegistry(Options options, QObject* parent)
    : QObject(parent)
    , m_core(std::make_shared<Core>())
{
    m_core->build = std::move(options.build);
    m_core->hardwareThreads = options.hardwareThreads;
    m_core->owner = this;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_core->ensureWorkerStarted_locked();
}

ThumbnailAtlasRegistry::~ThumbnailAtlasRegistry()
{
    shutdown();
    m_core->detachOwner();
}

int ThumbnailAtlasRegistry::poolSizeFor(unsigned hardwareThreads)
{
    const unsigned n = hardwareThreads > 2 ? hardwareThreads - 2 : 1;
    return static_cast<int>(std::min(n, 3u));
}

const char* ThumbnailAtlasRegistry::stateName(int state)
{
    switch (state) {
    case Missing:
        return "Missing";
    case Building:
        return "Building";
    case Ready:
        return "Ready";
    case Broken:
        return "Broken";
    default:
        return "?";
    }
}

std::filesystem::path ThumbnailAtlasRegistry::sidecarPathFor(const std::filesystem::path& atlasDir, const QString& hash)
{
    return atlasDir / (hash.toStdString() + ".atlas");
}

void ThumbnailAtlasRegistry::ensureBuilt(const QString& hash, const QString& sourcePath,
    const std::filesystem::path& atlasDir, std::int32_t mode, std::int64_t durationHintUs, std::int64_t timelineStartUs,
    std::int32_t rotation90Step)
{
    if (hash.isEmpty() || sourcePath.isEmpty()) {
        SPDLOG_WARN("ThumbnailAtlasRegistry::ensureBuilt: empty hash or path (hash='{}' path='{}')", hash.toStdString(),
            sourcePath.toStdString());
        return;
    }
    const std::string h = hash.toStdString();
    State previous = Missing;
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        m_core->ensureWorkerStarted_locked();
        previous = m_core->states.value(hash, Missing);
        if (previous == Building) {
            SPDLOG_DEBUG(
                "ThumbnailAtlasRegistry::ensureBuilt: idempotent no-op for hash={} (state={})", h, stateName(previous));
            return;
        }
        if (previous == Ready) {
            const int expected = normaliseRotationStep(rotation90Step);
            const auto atlas = m_core->atlases.value(hash);
            const int actual = atlas ? atlas->rotationStep() : -1;
            if (expected == actual) {
                SPDLOG_DEBUG("ThumbnailAtlasRegistry::ensureBuilt: idempotent no-op for hash={} (state={})", h,
                    stateName(previous));
                return;
            }
            SPDLOG_WARN("ThumbnailAtlasRegistry::ensureBuilt: Ready atlas rotation step {} != expected {} for hash={} "
                        "-- rebuilding",
                actual, expected, h);
            m_core->atlases.remove(hash);
            m_core->heroes.remove(hash);
        }
        m_core->states.insert(hash, Building);
        BuildJob job { hash, sourcePath, atlasDir, mode, durationHintUs, timelineStartUs, rotation90Step,
            m_core->nextSeq++ };
        // Keep the queue sorted by timeline position; equal positions keep their arrival order.
        const auto at = std::upper_bound(m_core->queue.begin(), m_core->queue.end(), timelineStartUs,
            [](std::int64_t t, const BuildJob& queued) { return t < queued.timelineStartUs; });
        m_core->queue.insert(at, std::move(job));
        SPDLOG_INFO("ThumbnailAtlasRegistry: ensureBuilt enqueued (mode={} timelineStartUs={}): hash={} path={}",
            mode == 0       ? "Dense"
                : mode == 1 ? "Sparse"
                            : "?",
            timelineStartUs, h, sourcePath.toStdString());
        SPDLOG_INFO("ThumbnailAtlasRegistry: transition: {}->Building hash={}", stateName(previous), h);
    }
    m_core->emitSignal([&](ThumbnailAtlasRegistry* r) { emit r->atlasStateChanged(hash, Building); });
    m_core->cv.notify_one();
}

void ThumbnailAtlasRegistry::invalidate(const QString& hash)
{
    if (hash.isEmpty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        const State previous = m_core->states.value(hash, Missing);
        auto& queue = m_core->queue;
        queue.erase(
            std::remove_if(queue.begin(), queue.end(), [&](const BuildJob& j) { return j.hash == hash; }), queue.end());
        const auto it = m_core->inFlight.find(hash);
        if (it != m_core->inFlight.end() && it->cancel) {
            it->cancel->store(true);
        }
        m_core->atlases.remove(hash);
        m_core->heroes.remove(hash);
        m_core->states.remove(hash);
        SPDLOG_INFO("ThumbnailAtlasRegistry: invalidate: transition {}->Missing (entry erased) hash={}",
            stateName(previous), hash.toStdString());
    }
    m_core->emitSignal([&](ThumbnailAtlasRegistry* r) { emit r->atlasStateChanged(hash, Missing); });
}

void ThumbnailAtlasRegistry::rekey(const QString& oldKey, const QString& newKey, const std::filesystem::path& atlasDir)
{
    (void)atlasDir; // the sidecar keeps the name it was written under
    if (oldKey.isEmpty() || newKey.isEmpty() || oldKey == newKey) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        const auto oldState = m_core->states.constFind(oldKey);
        if (oldState == m_core->states.constEnd() || *oldState != Ready) {
            SPDLOG_WARN("ThumbnailAtlasRegistry::rekey: refusing -- oldKey={} is not Ready (state={})",
                oldKey.toStdString(), stateName(oldState == m_core->states.constEnd() ? Missing : *oldState));
            return;
        }
        const auto newState = m_core->states.constFind(newKey);
        if (newState != m_core->states.constEnd()) {
            if (*newState == Ready || *newState == Building) {
                SPDLOG_WARN("ThumbnailAtlasRegistry::rekey: refusing -- newKey={} already has a live entry (state={})",
                    newKey.toStdString(), stateName(*newState));
                return;
            }
            SPDLOG_INFO("ThumbnailAtlasRegistry::rekey: clearing stale newKey={} entry (state={}) before rekey",
                newKey.toStdString(), stateName(*newState));
            m_core->states.remove(newKey);
            m_core->atlases.remove(newKey);
            m_core->heroes.remove(newKey);
        }
        const auto atlas = m_core->atlases.constFind(oldKey);
        const bool hadAtlas = atlas != m_core->atlases.constEnd();
        std::shared_ptr<ThumbnailAtlas> movedAtlas = hadAtlas ? *atlas : nullptr;
        const auto hero = m_core->heroes.constFind(oldKey);
        const bool hadHero = hero != m_core->heroes.constEnd();
        QImage movedHero = hadHero ? *hero : QImage();
        m_core->states.remove(oldKey);
        m_core->atlases.remove(oldKey);
        m_core->heroes.remove(oldKey);
        m_core->states.insert(newKey, Ready);
        if (hadAtlas) {
            m_core->atlases.insert(newKey, std::move(movedAtlas));
        }
        if (hadHero) {
            m_core->heroes.insert(newKey, movedHero);
        }
    }
    SPDLOG_INFO("ThumbnailAtlasRegistry: rekey {} -> {}", oldKey.toStdString(), newKey.toStdString());
    m_core->emitSignal([&](ThumbnailAtlasRegistry* r) {
        emit r->atlasStateChanged(oldKey, Missing);
        emit r->atlasStateChanged(newKey, Ready);
        emit r->atlasReady(newKey);
    });
}

ThumbnailAtlasRegistry::State ThumbnailAtlasRegistry::stateFor(const QString& hash) const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_core->states.value(hash, Missing);
}

int ThumbnailAtlasRegistry::atlasStateOf(const QString& assetHash) const
{
    return static_cast<int>(stateFor(assetHash));
}

bool ThumbnailAtlasRegistry::isReady(const QString& assetHash) const
{
    return stateFor(assetHash) == Ready;
}

std::shared_ptr<ThumbnailAtlas> ThumbnailAtlasRegistry::atlasFor(const QString& hash) const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    const State state = m_core->states.value(hash, Missing);
    if (state != Ready && state != Building) {
        return nullptr;
    }
    return m_core->atlases.value(hash);
}

QImage ThumbnailAtlasRegistry::heroFrameFor(const QString& hash) const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_core->heroes.value(hash);
}

void ThumbnailAtlasRegistry::setPaused(bool paused)
{
    const bool was = m_core->paused.exchange(paused);
    if (paused) {
        return;
    }
    {
        // Taking the lock orders the wake-up after any worker that is about to wait.
        std::lock_guard<std::mutex> lock(m_core->mutex);
    }
    m_core->cv.notify_all();
    if (was) {
        m_core->emitSignal([](ThumbnailAtlasRegistry* r) { emit r->atlasRefreshRequested(); });
    }
}

bool ThumbnailAtlasRegistry::isPaused() const
{
    return m_core->paused.load();
}

void ThumbnailAtlasRegistry::shutdown()
{
    m_core->shutdown();
}

int ThumbnailAtlasRegistry::workerCount() const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return static_cast<int>(m_core->workers.size());
}

std::uint64_t ThumbnailAtlasRegistry::generation() const
{
    return m_core->generation.load();
}

std::vector<QString> ThumbnailAtlasRegistry::queuedHashes() const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    std::vector<QString> out;
    for (const BuildJob& j : m_core->queue) {
        out.push_back(j.hash);
    }
    return out;
}

} // namespace kx
