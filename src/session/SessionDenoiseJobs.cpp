#include "session/SessionDenoiseJobs.h"

#include "core/audio/AudioMixer.h"
#include "core/audio/denoise/AudioDenoiseCache.h"
#include "core/audio/denoise/AudioDenoiseJob.h"
#include "core/audio/denoise/DenoiseMode.h"
#include "core/audio/denoise/DenoiseSidecar.h"

#include <spdlog/spdlog.h>

namespace kx {

using core::audio::denoise::AudioDenoiseCache;
using core::audio::denoise::AudioDenoiseJob;

SessionDenoiseJobs::SessionDenoiseJobs(QObject* parent)
    : QObject(parent)
    , m_cache(std::make_unique<AudioDenoiseCache>(core::audio::denoise::defaultDenoiseCacheDir()))
{
}

SessionDenoiseJobs::~SessionDenoiseJobs()
{
    cancelAll();
    takeCacheFromMixer();
}

void SessionDenoiseJobs::setCacheDir(const std::filesystem::path& dir)
{
    // The mixer must never read from a cache that is gone; it reads from the new one instead.
    const bool handed = takeCacheFromMixer();
    m_cache = std::make_unique<AudioDenoiseCache>(dir);
    if (handed)
        handCacheToMixer();
}

void SessionDenoiseJobs::handCacheToMixer()
{
    if (AudioMixer* mixer = m_mixerFn ? m_mixerFn() : nullptr; mixer && m_cache)
        mixer->setDenoiseCache(m_cache.get());
}

bool SessionDenoiseJobs::takeCacheFromMixer()
{
    AudioMixer* mixer = m_mixerFn ? m_mixerFn() : nullptr;
    // The mixer is shared by every session of the process: only our own cache is taken back.
    if (!mixer || !m_cache || mixer->denoiseCache() != m_cache.get())
        return false;
    mixer->setDenoiseCache(nullptr);
    return true;
}

std::filesystem::path SessionDenoiseJobs::sidecarPath(
    const std::filesystem::path& projectDir, const QString& sourcePath, int level)
{
    if (projectDir.empty())
        return {};
    const std::u8string dir = projectDir.u8string();
    return core::audio::denoise::sidecarPathFor(
        std::string(dir.begin(), dir.end()), sourcePath.toStdString(), denoiseModeFromInt(level));
}

bool SessionDenoiseJobs::maybeSchedule(const QString& sourcePath, int level, const std::filesystem::path& projectDir)
{
    const int mode = denoiseModeFromInt(level);
    if (sourcePath.isEmpty() || !m_cache)
        return false;
    handCacheToMixer();
    const bool hit = m_cache->has(sourcePath.toStdString(), mode);
    spdlog::info("maybeScheduleDenoiseJob: src='{}' level={} cacheHit={}", sourcePath.toStdString(), mode, hit);
    if (hit)
        return false;
    if (cancelInflight(sourcePath))
        spdlog::info("cancelInflightDenoiseJob: cancelling prior job for {}", sourcePath.toStdString());
    startJob(sourcePath, mode, projectDir);
    return true;
}

void SessionDenoiseJobs::startJob(const QString& sourcePath, int level, const std::filesystem::path& projectDir)
{
    const int mode = denoiseModeFromInt(level);
    auto* job = new AudioDenoiseJob(
        sourcePath.toStdString(), mode, m_cache.get(), sidecarPath(projectDir, sourcePath, mode), this);
    m_inflight.insert(sourcePath, job);
    connect(job, &AudioDenoiseJob::started, this, &SessionDenoiseJobs::jobStarted);
    connect(job, &AudioDenoiseJob::progress, this, &SessionDenoiseJobs::jobProgress);
    connect(job, &AudioDenoiseJob::finished, this,
        [this, sourcePath, job](const QString&, bool ok) { onFinished(sourcePath, job, ok); });
    job->start();
}

void SessionDenoiseJobs::onFinished(const QString& sourcePath, AudioDenoiseJob* job, bool ok)
{
    const bool current = m_inflight.value(sourcePath) == job;
    emit jobFinished(sourcePath, ok);
    if (ok) {
        m_pending.remove(sourcePath);
        if (m_applied)
            m_applied(sourcePath);
    } else if (current) {
        // A failed job leaves the item as it was before noise removal was switched on.
        spdlog::warn("denoise job failed for {}; the earlier setting is restored", sourcePath.toStdString());
        m_restoringAfterFailure = true;
        restorePending(sourcePath);
        m_restoringAfterFailure = false;
    }
    if (current)
        m_inflight.remove(sourcePath);
    job->deleteLater();
}

bool SessionDenoiseJobs::cancelInflight(const QString& sourcePath)
{
    const QPointer<AudioDenoiseJob> job = m_inflight.take(sourcePath);
    if (!job)
        return false;
    // Its late result no longer concerns anyone.
    job->disconnect(this);
    job->cancel();
    job->deleteLater();
    return true;
}

void SessionDenoiseJobs::cancelAll()
{
    const QStringList paths = m_inflight.keys();
    for (const QString& path : paths)
        cancelInflight(path);
    m_pending.clear();
}

void SessionDenoiseJobs::restorePending(const QString& sourcePath)
{
    const auto it = m_pending.constFind(sourcePath);
    if (it == m_pending.constEnd())
        return;
    const PendingDenoise entry = *it;
    m_pending.erase(it);
    if (m_restore)
        m_restore(entry);
}

bool SessionDenoiseJobs::isInflight(const QString& sourcePath) const
{
    return !m_inflight.value(sourcePath).isNull();
}

int SessionDenoiseJobs::inflightCount() const
{
    return static_cast<int>(m_inflight.size());
}

} // namespace kx
