#pragma once

// The noise-removal jobs of an editing session: one background job per source file, the cache of
// denoised audio they fill, and the settings to put back when a job is cancelled or fails.
// Owned by the effects controller; GUI thread only (the jobs post their signals to it).

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>

namespace kx::core::audio::denoise {
class AudioDenoiseCache;
class AudioDenoiseJob;
} // namespace kx::core::audio::denoise

namespace kx {

class AudioMixer;

class SessionDenoiseJobs : public QObject {
    Q_OBJECT

public:
    // The denoise setting an item had before it was switched on (put back on cancel or failure).
    struct PendingDenoise {
        QString uuid;
        bool enabled = false;
        int level = 1;
        bool isSlice = true;
    };
    // Puts a setting back (the controller's undoable denoise setter).
    using RestoreFn = std::function<void(const PendingDenoise&)>;

    explicit SessionDenoiseJobs(QObject* parent = nullptr);
    ~SessionDenoiseJobs() override;

    // The cache folder (the platform cache by default); tests point it elsewhere.
    void setCacheDir(const std::filesystem::path& dir);
    const core::audio::denoise::AudioDenoiseCache* cache() const { return m_cache.get(); }
    // The mixer playback reads denoised audio through (asked each time: the playback side may
    // swap its mixer). The cache is handed to it before every scheduling and taken back before
    // the cache is replaced or destroyed.
    void setMixerFn(std::function<AudioMixer*()> fn) { m_mixerFn = std::move(fn); }
    // Hands the cache to the mixer (so playback plays the denoised audio it holds).
    void handCacheToMixer();
    void setRestoreFn(RestoreFn fn) { m_restore = std::move(fn); }
    // Called after a job succeeded (the session rebuilds what plays).
    void setAppliedFn(std::function<void(const QString&)> fn) { m_applied = std::move(fn); }

    void setPending(const QString& sourcePath, const PendingDenoise& entry) { m_pending.insert(sourcePath, entry); }
    bool hasPending(const QString& sourcePath) const { return m_pending.contains(sourcePath); }
    // Removes the source's pending setting and hands it to the restore function.
    void restorePending(const QString& sourcePath);

    // Starts a job unless the denoised audio of the source at that level is cached; a job still
    // running for the source is cancelled first. True when a job was started.
    bool maybeSchedule(const QString& sourcePath, int level, const std::filesystem::path& projectDir);
    // Creates, registers and starts the job (sidecar in the project's "Denoise" folder, or none
    // without a project folder).
    void startJob(const QString& sourcePath, int level, const std::filesystem::path& projectDir);
    // Stops the job of the source; true when one was running.
    bool cancelInflight(const QString& sourcePath);
    // Cancels every job and forgets every pending setting; results arriving later are ignored.
    void cancelAll();

    // True while a failed job's earlier setting is being put back: that write starts no new job,
    // so two failing levels cannot hand the item back and forth.
    bool restoringAfterFailure() const { return m_restoringAfterFailure; }

    bool isInflight(const QString& sourcePath) const;
    int inflightCount() const;
    // The sidecar a job for that source and level writes (empty without project folder or stem).
    static std::filesystem::path sidecarPath(
        const std::filesystem::path& projectDir, const QString& sourcePath, int level);

signals:
    void jobStarted(const QString& sourcePath);
    void jobProgress(const QString& sourcePath, int percent);
    void jobFinished(const QString& sourcePath, bool ok);

private:
    void onFinished(const QString& sourcePath, core::audio::denoise::AudioDenoiseJob* job, bool ok);
    // Takes the cache back from the mixer when the mixer still reads from it (true then).
    bool takeCacheFromMixer();

    std::unique_ptr<core::audio::denoise::AudioDenoiseCache> m_cache;
    QHash<QString, QPointer<core::audio::denoise::AudioDenoiseJob>> m_inflight;
    QHash<QString, PendingDenoise> m_pending;
    RestoreFn m_restore;
    std::function<void(const QString&)> m_applied;
    std::function<AudioMixer*()> m_mixerFn;
    bool m_restoringAfterFailure = false;
};

} // namespace kx
