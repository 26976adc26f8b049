#include "core/audio/denoise/AudioDenoiseJob.h"

#include "core/audio/denoise/AudioDenoiseCache.h"
#include "core/audio/denoise/DeepFilterDenoiser.h"
#include "core/audio/denoise/DenoiseSidecar.h"
#include "core/media/MediaSourceReader.h"
#include "utils/Paths.h"

#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

namespace kx::core::audio::denoise {

struct AudioDenoiseJob::Control {
    // The job the signals go to; cleared by the job's destructor, read under the mutex.
    std::mutex jobMutex;
    AudioDenoiseJob* job = nullptr;
    QString sourceFile;
    std::string sourcePath;
    int level = 1;
    std::optional<AudioDenoiseCache> cache;
    std::filesystem::path sidecarPath;
    std::atomic<bool> cancel { false };
    std::atomic<bool> done { false };
};

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr std::int32_t kChunkFrames = 9600; // 200 ms, 20 network blocks
constexpr std::int64_t kChunkUs = 200000;
constexpr auto kDestructorWait = std::chrono::milliseconds(1000);

using Control = AudioDenoiseJob::Control;

template <class F> void post(Control& c, F&& emitOnJob)
{
    std::lock_guard lock(c.jobMutex);
    if (!c.job)
        return;
    // Delivered on the job's thread; dropped by Qt if the job is gone by then.
    QMetaObject::invokeMethod(
        c.job, [job = c.job, f = std::forward<F>(emitOnJob)] { f(job); }, Qt::QueuedConnection);
}

void postStarted(Control& c)
{
    post(c, [s = c.sourceFile](AudioDenoiseJob* job) { emit job->started(s); });
}

void postProgress(Control& c, int percent)
{
    post(c, [s = c.sourceFile, percent](AudioDenoiseJob* job) { emit job->progress(s, percent); });
}

void postFinished(Control& c, bool ok)
{
    post(c, [s = c.sourceFile, ok](AudioDenoiseJob* job) { emit job->finished(s, ok); });
}

class JobRunnable final : public QRunnable {
public:
    explicit JobRunnable(std::shared_ptr<Control> control)
        : m_control(std::move(control))
    {
        setAutoDelete(true);
    }

    void run() override
    {
        runImpl();
        m_control->done.store(true);
    }

private:
    struct Source {
        MediaSourceReader reader;
        std::int64_t durationUs = 0;
    };

    // The expected cache length of a source: one 9600-frame chunk per 200 ms read, the last one the
    // read that found the end.
    static std::int64_t expectedCacheUs(std::int64_t sourceUs) { return (sourceUs / kChunkUs + 1) * kChunkUs; }

    void runImpl()
    {
        Control& c = *m_control;
        postStarted(c);
        if (tryDecodeSidecar())
            return;

        const std::filesystem::path model = findDfn3ModelTarball();
        if (model.empty()) {
            SPDLOG_ERROR("AudioDenoiseJob: model not located; aborting for {}", c.sourcePath);
            postFinished(c, false);
            return;
        }
        const std::string modelUtf8 = kx::pathToUtf8(model);
        DeepFilterDenoiser denoiser(modelUtf8, c.level);
        if (!denoiser.isLoaded()) {
            SPDLOG_ERROR("AudioDenoiseJob: denoiser failed to load model '{}'; aborting", modelUtf8);
            postFinished(c, false);
            return;
        }
        Source source;
        if (!openSource(source))
            return;
        auto writer = c.cache->openWriter(c.sourcePath, c.level);
        if (!writer) {
            SPDLOG_ERROR("AudioDenoiseJob: cache writer open failed for '{}'", c.sourcePath);
            postFinished(c, false);
            return;
        }
        if (streamChunks(source, denoiser, *writer))
            finalizeAndFinish(denoiser, *writer);
    }

    bool openSource(Source& source)
    {
        Control& c = *m_control;
        source.reader.setAudioOnly(true);
        source.reader.setAudioOutputFormat(kRate, kChannels);
        if (source.reader.open(c.sourcePath) < 0) {
            SPDLOG_ERROR("AudioDenoiseJob: MediaSourceReader::open failed for '{}'", c.sourcePath);
            postFinished(c, false);
            return false;
        }
        const auto info = source.reader.info();
        if (!info.hasAudio) {
            SPDLOG_WARN("AudioDenoiseJob: source '{}' has no audio stream; nothing to denoise.", c.sourcePath);
            postFinished(c, false);
            return false;
        }
        source.durationUs = std::max<std::int64_t>(0, info.durationUs);
        return true;
    }

    bool streamChunks(Source& source, DeepFilterDenoiser& denoiser, AudioDenoiseCache::Writer& writer)
    {
        Control& c = *m_control;
        std::int64_t positionUs = 0;
        int lastPercent = -1;
        kx::AudioPcmS16 chunk;
        kx::AudioPcmS16 denoised;
        for (;;) {
            if (c.cancel.load()) {
                SPDLOG_INFO("AudioDenoiseJob: canceled for {}", c.sourcePath);
                writer.discard();
                postFinished(c, false);
                return false;
            }
            std::int32_t status = 0;
            const int rc = source.reader.readAudioPcmAt(positionUs, kChunkFrames, chunk, &status);
            if (rc < 0 || status == 2) {
                SPDLOG_ERROR("AudioDenoiseJob: read error rc={} at currentUs={}", rc, positionUs);
                writer.discard();
                postFinished(c, false);
                return false;
            }
            if (chunk.channels > 0 && chunk.samples.size() >= static_cast<std::size_t>(chunk.channels)) {
                if (!denoiser.process(chunk, denoised)) {
                    SPDLOG_ERROR("AudioDenoiseJob: denoiser rejected chunk at {}", positionUs);
                    writer.discard();
                    postFinished(c, false);
                    return false;
                }
                if (!writer.append(denoised)) {
                    writer.discard();
                    postFinished(c, false);
                    return false;
                }
            }
            if (status == 1)
                return true;
            positionUs += kChunkUs;
            if (source.durationUs > 0) {
                const int percent = static_cast<int>(std::min<std::int64_t>(99, positionUs * 100 / source.durationUs));
                if (percent != lastPercent) {
                    postProgress(c, percent);
                    lastPercent = percent;
                }
            }
        }
    }

    void finalizeAndFinish(DeepFilterDenoiser& denoiser, AudioDenoiseCache::Writer& writer)
    {
        Control& c = *m_control;
        kx::AudioPcmS16 tail;
        denoiser.flush(tail);
        if (!writer.append(tail)) {
            writer.discard();
            postFinished(c, false);
            return;
        }
        if (!writer.finish()) {
            postFinished(c, false);
            return;
        }
        if (!c.sidecarPath.empty())
            writeDenoiseSidecarM4a(c.cache->pathFor(c.sourcePath, c.level), c.sidecarPath);
        postProgress(c, 100);
        postFinished(c, true);
    }

    // True when the cache was filled from the sidecar and the job is finished.
    bool tryDecodeSidecar()
    {
        Control& c = *m_control;
        std::error_code ec;
        if (c.sidecarPath.empty() || !std::filesystem::exists(c.sidecarPath, ec))
            return false;
        const std::string sidecarUtf8 = kx::pathToUtf8(c.sidecarPath);

        // Sources with the same stem and level share a sidecar name: accept the sidecar only when its
        // length fits this source's audio within one chunk, so another clip's audio is never served.
        {
            MediaSourceReader probe;
            probe.setAudioOnly(true);
            if (probe.open(c.sourcePath) < 0 || !probe.info().hasAudio)
                return false;
            const std::int64_t expected = expectedCacheUs(std::max<std::int64_t>(0, probe.info().durationUs));
            MediaSourceReader sidecarProbe;
            sidecarProbe.setAudioOnly(true);
            if (sidecarProbe.open(sidecarUtf8) < 0 || !sidecarProbe.info().hasAudio) {
                SPDLOG_WARN(
                    "AudioDenoiseJob: sidecar fast-path: cannot open '{}'; falling back to AI denoise", sidecarUtf8);
                return false;
            }
            const std::int64_t sidecarUs = sidecarProbe.info().durationUs;
            if (std::llabs(sidecarUs - expected) > kChunkUs) {
                SPDLOG_WARN(
                    "AudioDenoiseJob: sidecar fast-path: '{}' lasts {} us but '{}' needs about {} us; it belongs "
                    "to another source, falling back to AI denoise",
                    sidecarUtf8, sidecarUs, c.sourcePath, expected);
                return false;
            }
        }

        auto writer = c.cache->openWriter(c.sourcePath, c.level);
        if (!writer) {
            SPDLOG_WARN("AudioDenoiseJob: sidecar fast-path: cache writer open failed; falling back to AI denoise for "
                        "'{}'",
                c.sourcePath);
            return false;
        }
        MediaSourceReader reader;
        reader.setAudioOnly(true);
        reader.setAudioOutputFormat(kRate, kChannels);
        if (reader.open(sidecarUtf8) < 0) {
            SPDLOG_WARN(
                "AudioDenoiseJob: sidecar fast-path: cannot open '{}'; falling back to AI denoise", sidecarUtf8);
            return false;
        }
        std::int64_t positionUs = 0;
        bool ended = false;
        kx::AudioPcmS16 chunk;
        for (;;) {
            if (c.cancel.load()) {
                writer->discard();
                return false;
            }
            if (ended) {
                if (!writer->finish())
                    return false;
                SPDLOG_INFO("AudioDenoiseJob: sidecar fast-path done for '{}' (skipped AI denoise)", c.sourcePath);
                postProgress(c, 100);
                postFinished(c, true);
                return true;
            }
            std::int32_t status = 0;
            const int rc = reader.readAudioPcmAt(positionUs, kChunkFrames, chunk, &status);
            if (rc < 0 || status == 2) {
                SPDLOG_WARN(
                    "AudioDenoiseJob: sidecar fast-path: read error rc={} at {}us; falling back", rc, positionUs);
                writer->discard();
                return false;
            }
            const std::size_t frames
                = chunk.channels > 0 ? chunk.samples.size() / static_cast<std::size_t>(chunk.channels) : 0;
            if (frames > 0) {
                if (!writer->append(chunk)) {
                    writer->discard();
                    return false;
                }
                positionUs += static_cast<std::int64_t>(frames) * 1000000 / kRate;
            }
            if (status == 1 || frames == 0)
                ended = true;
        }
    }

    std::shared_ptr<Control> m_control;
};

} // namespace

AudioDenoiseJob::AudioDenoiseJob(std::string sourcePath, int level, const AudioDenoiseCache* cache,
    std::filesystem::path sidecarPath, QObject* parent)
    : QObject(parent)
    , m_sourcePath(std::move(sourcePath))
    , m_level(level)
    , m_cache(cache)
    , m_sidecarPath(std::move(sidecarPath))
{
}

AudioDenoiseJob::~AudioDenoiseJob()
{
    if (!m_control)
        return;
    m_control->cancel.store(true);
    const auto deadline = std::chrono::steady_clock::now() + kDestructorWait;
    while (!m_control->done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!m_control->done.load())
        SPDLOG_WARN(
            "AudioDenoiseJob: worker for '{}' still running after 1000 ms; leaving it to finish alone", m_sourcePath);
    std::lock_guard lock(m_control->jobMutex);
    m_control->job = nullptr;
}

void AudioDenoiseJob::start()
{
    if (!m_cache) {
        SPDLOG_ERROR("AudioDenoiseJob::start: null cache pointer");
        emit finished(QString::fromStdString(m_sourcePath), false);
        return;
    }
    if (m_startCalled)
        return;
    m_startCalled = true;
    auto control = std::make_shared<Control>();
    control->job = this;
    control->sourceFile = QString::fromStdString(m_sourcePath);
    control->sourcePath = m_sourcePath;
    control->level = m_level;
    control->cache.emplace(*m_cache);
    control->sidecarPath = m_sidecarPath;
    m_control = control;
    QThreadPool::globalInstance()->start(new JobRunnable(std::move(control)));
}

void AudioDenoiseJob::cancel()
{
    if (m_control)
        m_control->cancel.store(true);
}

} // namespace kx::core::audio::denoise
