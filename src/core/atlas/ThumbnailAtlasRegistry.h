#pragma once
// The one place that knows, for every media asset of the open project (keyed by asset hash), whether
// its filmstrip atlas is missing, being built, ready or broken. It loads sidecars left by an earlier
// run when they still fit the source, builds missing atlases on a small pool of lowest-priority
// workers, keeps the published atlas and a hero frame per hash, and reports every change as a
// signal. All methods may be called from any thread; signals from workers reach receivers in the
// GUI thread queued (automatic connections).
#include "core/atlas/ThumbnailAtlas.h"
#include "core/atlas/ThumbnailAtlasBuilder.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

namespace atlasregistry {
struct Core;
}

class ThumbnailAtlasRegistry : public QObject {
    Q_OBJECT

public:
    enum State : int {
        Missing = 0,
        Building = 1,
        Ready = 2,
        Broken = 3,
    };
    Q_ENUM(State)

    struct BuildJob {
        QString hash;
        QString sourcePath;
        std::filesystem::path atlasDir;
        std::int32_t mode = ThumbnailAtlasBuilder::Sparse;
        std::int64_t durationHintUs = 0;
        std::int64_t timelineStartUs = 0; // queue order
        std::int32_t rotation90Step = 0; // as the caller gave it
        std::uint64_t seq = 0;
    };

    struct InFlightBuild {
        std::uint64_t seq = 0;
        std::shared_ptr<std::atomic<bool>> cancel;
        std::uint64_t generation = 0; // pool generation of the worker that runs it
    };

    // The step a worker runs for a job: by default the builder's buildAndWrite with the registry's
    // settings (80 x 80 cells, 1 s dense spacing, the job's mode and rotation, automatic readers).
    using BuildFunction = std::function<ThumbnailAtlasBuilder::BuildResult(const BuildJob& job,
        const std::filesystem::path& sidecarPath, const std::atomic<bool>* cancel,
        const ThumbnailAtlasBuilder::HeroFrameCallback& onHeroFrame,
        const ThumbnailAtlasBuilder::ProgressiveAtlasCallback& onProgressiveAtlas,
        const ThumbnailAtlasBuilder::SlotReadyCallback& onSlotReady)>;

    struct Options {
        BuildFunction build; // empty: the real builder
        unsigned hardwareThreads = 0; // 0: what the system reports
    };

    explicit ThumbnailAtlasRegistry(QObject* parent = nullptr);
    ThumbnailAtlasRegistry(Options options, QObject* parent = nullptr);
    ~ThumbnailAtlasRegistry() override;

    // Makes sure an atlas for `hash` is built or being built (mode 1, sparse, from every caller).
    void ensureBuilt(const QString& hash, const QString& sourcePath, const std::filesystem::path& atlasDir,
        std::int32_t mode, std::int64_t durationHintUs, std::int64_t timelineStartUs, std::int32_t rotation90Step);
    // True when an existing sidecar was accepted and published as Ready. durationUs 0: unknown.
    bool tryLoadFromDisk(const QString& hash, const std::filesystem::path& atlasDir, std::int64_t durationUs,
        std::int32_t rotation90Step);
    // Forgets everything about `hash` and cancels its running build.
    void invalidate(const QString& hash);
    // Moves a Ready entry to a new key; the sidecar file keeps its name (`atlasDir` is not consulted).
    void rekey(const QString& oldKey, const QString& newKey, const std::filesystem::path& atlasDir);

    State stateFor(const QString& hash) const;
    Q_INVOKABLE int atlasStateOf(const QString& assetHash) const;
    Q_INVOKABLE bool isReady(const QString& assetHash) const;
    // The published atlas (the progressive one while Building), or null.
    std::shared_ptr<ThumbnailAtlas> atlasFor(const QString& hash) const;
    QImage heroFrameFor(const QString& hash) const;

    void setPaused(bool paused);
    bool isPaused() const;

    // Stops the pool (waiting at most 500 ms in all) and clears every entry; safe to call twice.
    void shutdown();

    // Introspection for the session and tests.
    int workerCount() const;
    std::uint64_t generation() const;
    std::vector<QString> queuedHashes() const;

    static std::filesystem::path sidecarPathFor(const std::filesystem::path& atlasDir, const QString& hash);
    static int poolSizeFor(unsigned hardwareThreads);
    static const char* stateName(int state);
    static bool isStaleSidecar(const ThumbnailAtlas& atlas, std::int64_t durationUs, const QString& hash);

signals:
    void atlasReady(const QString& assetHash);
    void atlasBroken(const QString& assetHash);
    void atlasStateChanged(const QString& assetHash, int newState);
    void firstFrameReady(const QString& assetHash, const QImage& image);
    void atlasProgressiveStarted(const QString& assetHash);
    void atlasSlotReady(const QString& assetHash, quint32 slotIndex);
    void atlasRefreshRequested();

private:
    std::shared_ptr<atlasregistry::Core> m_core;
};

} // namespace kx
