#include "core/audio/capture/VoiceRecorder.h"

#include "core/audio/capture/PcmRingBuffer.h"

#include "av/AVAudioEncoder.h"
#include "av/AVMuxer.h"
#include "utils/Paths.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <spdlog/spdlog.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/packet.h>
}

#include <cstdio>
#include <system_error>

namespace kx::core::audio {

VoiceRecorder::VoiceRecorder(QObject* parent)
    : QObject(parent)
{
}

VoiceRecorder::~VoiceRecorder()
{
    abort();
    // A worker that outlived abort's bound still uses the members below: they can only go once
    // it has finished.
    if (QThread* worker = takeWorker()) {
        worker->wait();
        delete worker;
        destroyEncoderAndMuxer();
    }
    m_ring.reset();
    m_captureDevice.close();
}

QThread* VoiceRecorder::takeWorker()
{
    std::lock_guard lock(m_workerMutex);
    QThread* worker = m_worker;
    m_worker = nullptr;
    return worker;
}

void VoiceRecorder::destroyEncoderAndMuxer()
{
    if (m_encoder)
        m_encoder->close();
    m_encoder.reset();
    m_muxer.reset(); // an open file is closed without a trailer
}

std::int32_t VoiceRecorder::prepare(const std::filesystem::path& outputPath)
{
    // A take still in progress would keep its worker on the members replaced below.
    if (!m_takeFinished.load(std::memory_order_acquire) && !m_aborted.load(std::memory_order_acquire))
        abort();

    {
        // The worker of a take whose abort timed out may still use the members replaced below.
        std::lock_guard lock(m_workerMutex);
        if (m_worker) {
            if (!m_worker->isFinished()) {
                SPDLOG_ERROR("VoiceRecorder::prepare: the previous take's worker is still running");
                return -1;
            }
            delete m_worker;
            m_worker = nullptr;
        }
    }
    if (!AudioCaptureDevice::hasMicrophone()) {
        SPDLOG_WARN("VoiceRecorder::prepare: no microphone device enumerated");
        return -1;
    }
    m_outputPath = outputPath;
    m_encoder = std::make_unique<AVAudioEncoder>();
    m_muxer = std::make_unique<AVMuxer>();
    m_ring = std::make_unique<PcmRingBuffer>();
    m_ptsFrames = 0;
    m_encodedFrames = 0;
    m_capturedSamples.store(0);
    m_writeFailed = false;
    m_streamIndex = -1;
    m_stopRequested.store(false);
    m_aborted.store(false);
    m_recording.store(false);
    m_takeFinished.store(false, std::memory_order_release);

    m_encoder->config.sampleRate = kSampleRate;
    m_encoder->config.channels = kChannels;
    m_encoder->config.bitRate = kBitRate;
    m_encoder->config.codec = AVAudioEncoder::Codec::Aac;
    if (const int rc = m_encoder->open(); rc != 0) {
        SPDLOG_ERROR("VoiceRecorder::prepare: encoder open failed: {}", rc);
        m_encoder.reset();
        m_muxer.reset();
        m_takeFinished.store(true);
        return rc;
    }
    if (const int rc = m_muxer->init(pathToUtf8(m_outputPath), "mp4"); rc != 0) {
        SPDLOG_ERROR("VoiceRecorder::prepare: muxer.init failed: {}", rc);
        destroyEncoderAndMuxer();
        m_takeFinished.store(true);
        return rc;
    }
    m_streamIndex = m_muxer->addStream(m_encoder->codecContext());
    if (m_streamIndex < 0) {
        SPDLOG_ERROR("VoiceRecorder::prepare: muxer.addStream failed");
        destroyEncoderAndMuxer();
        m_takeFinished.store(true);
        return -1;
    }
    if (const int rc = m_muxer->open(); rc != 0) {
        SPDLOG_ERROR("VoiceRecorder::prepare: muxer.open failed: {}", rc);
        destroyEncoderAndMuxer();
        m_takeFinished.store(true);
        return rc;
    }
    const std::int32_t deviceRc = m_captureDevice.open(
        {}, [this](const std::int16_t* samples, std::int32_t frames, bool) { writeRing(samples, frames); });
    if (deviceRc != 0) {
        SPDLOG_ERROR("VoiceRecorder::prepare: capture device open failed");
        destroyEncoderAndMuxer(); // the header-only file stays on disk
        m_ring.reset();
        m_takeFinished.store(true);
        return deviceRc;
    }
    m_chunk.assign(kChunkSamples, 0);

    auto* worker = new QThread;
    worker->setObjectName(QStringLiteral("VoiceRecorder"));
    m_workerContext = new QObject;
    m_workerContext->moveToThread(worker);
    QObject* context = m_workerContext;
    connect(worker, &QThread::started, context, [this, context] {
        m_encodeTimer = new QTimer(context);
        connect(m_encodeTimer, &QTimer::timeout, context, [this] { encodeLoop(); });
        m_encodeTimer->start(kEncodeIntervalMs);
    });
    {
        std::lock_guard lock(m_workerMutex);
        m_worker = worker;
    }
    worker->start(QThread::InheritPriority);
    SPDLOG_INFO("VoiceRecorder::prepare: ready, output='{}'", pathToUtf8(m_outputPath));
    return 0;
}

void VoiceRecorder::writeRing(const std::int16_t* samples, std::int32_t frames)
{
    PcmRingBuffer* ring = m_ring.get();
    if (!ring || frames <= 0)
        return;
    const std::uint64_t count = static_cast<std::uint64_t>(frames) * kChannels;
    ring->write(samples, count);
    m_capturedSamples.fetch_add(count, std::memory_order_release);
}

void VoiceRecorder::start()
{
    m_recording.store(true, std::memory_order_release);
    m_captureDevice.start();
}

std::function<void(AVPacket*)> VoiceRecorder::packetFunction(const char* errorText)
{
    return [this, errorText](AVPacket* packet) {
        packet->stream_index = m_streamIndex;
        av_packet_rescale_ts(packet, m_encoder->codecContext()->time_base, m_muxer->streamTimeBase(m_streamIndex));
        if (writePacket(packet) != 0) {
            SPDLOG_ERROR("{}", errorText);
            m_writeFailed = true;
        }
    };
}

int VoiceRecorder::writePacket(AVPacket* packet)
{
    return m_muxer->writePacket(packet);
}

void VoiceRecorder::encodeLoop()
{
    if (!m_recording.load(std::memory_order_acquire) || !m_ring || !m_encoder)
        return;
    const std::uint64_t n = m_ring->read(m_chunk.data(), m_chunk.size());
    if (n == 0)
        return;
    const auto frames = static_cast<std::int32_t>(n / kChannels);
    m_encoder->encodePcm(
        m_ptsFrames, m_chunk.data(), frames, packetFunction("VoiceRecorder::encodeLoop: writePacket failed"));
    m_ptsFrames += frames;
    m_encodedFrames += frames;
}

void VoiceRecorder::stop(Completion done)
{
    if (m_stopRequested.exchange(true))
        return;
    m_recording.store(false, std::memory_order_release);
    m_captureDevice.close();
    QObject* context = nullptr;
    {
        std::lock_guard lock(m_workerMutex);
        if (m_worker && m_worker->isRunning())
            context = m_workerContext;
    }
    if (context) {
        QMetaObject::invokeMethod(
            context, [this, done = std::move(done)]() mutable { runStop(std::move(done)); }, Qt::QueuedConnection);
        return;
    }
    runStop(std::move(done));
}

void VoiceRecorder::runStop(Completion done)
{
    if (m_ring && m_encoder) {
        std::vector<std::int16_t> tail(PcmRingBuffer::kCapacity);
        const std::uint64_t n = m_ring->read(tail.data(), tail.size());
        if (n > 0) {
            const auto frames = static_cast<std::int32_t>(n / kChannels);
            m_encoder->encodePcm(
                m_ptsFrames, tail.data(), frames, packetFunction("VoiceRecorder::runStop: tail writePacket failed"));
            m_ptsFrames += frames;
            m_encodedFrames += frames;
        }
    }
    const std::uint64_t dropped = m_ring ? m_ring->droppedSamples() : 0;
    m_lastStats = m_captureDevice.stats();
    m_lastDropped = dropped;
    logCaptureSummary(m_lastStats, dropped);

    VoiceRecordResult result;
    if (m_encoder && m_muxer) {
        const int flushRc = m_encoder->flush(packetFunction("VoiceRecorder::runStop: flush writePacket failed"));
        const int closeRc = m_muxer->close();
        if (flushRc != 0 || closeRc != 0 || m_writeFailed) {
            result.error = m_writeFailed ? "mid-recording write failed" : "encode flush or mux close failed";
            SPDLOG_ERROR(
                "VoiceRecorder::runStop: flushRc={} closeRc={} writeFailed={}", flushRc, closeRc, m_writeFailed);
        } else {
            result.ok = true;
            result.path = m_outputPath;
            result.durationUs = m_encodedFrames * 1000000 / kSampleRate;
        }
    } else {
        result.error = "recorder was not prepared";
    }

    destroyEncoderAndMuxer();
    m_ring.reset();
    m_takeFinished.store(true, std::memory_order_release);

    // On the worker: end its timer and let the thread go (the recorder itself lives elsewhere).
    // This comes before the result is delivered: the caller may start the next take on it.
    if (QThread::currentThread() != thread()) {
        if (m_encodeTimer) {
            m_encodeTimer->stop();
            m_encodeTimer->deleteLater();
            m_encodeTimer = nullptr;
        }
        QObject* context = nullptr;
        QThread* worker = nullptr;
        {
            std::lock_guard lock(m_workerMutex);
            std::swap(context, m_workerContext);
            std::swap(worker, m_worker);
        }
        if (context)
            context->deleteLater(); // processed while the thread finishes
        if (worker) {
            connect(worker, &QThread::finished, worker, &QObject::deleteLater);
            worker->quit();
        }
    }

    if (done) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done), result] { done(result); }, Qt::QueuedConnection);
    }
}

void VoiceRecorder::abort()
{
    if (m_aborted.exchange(true))
        return;
    m_stopRequested.store(true);
    m_recording.store(false, std::memory_order_release);
    m_captureDevice.close();

    QObject* context = nullptr;
    QThread* worker = nullptr;
    {
        std::lock_guard lock(m_workerMutex);
        worker = m_worker;
        context = m_workerContext;
    }
    if (worker) {
        // The timer lives on the worker: stop it there, then end the thread from inside so that
        // the step cannot be skipped by an earlier quit.
        QMetaObject::invokeMethod(
            context,
            [this] {
                if (m_encodeTimer) {
                    m_encodeTimer->stop();
                    m_encodeTimer->deleteLater();
                    m_encodeTimer = nullptr;
                }
                QObject* ownContext = nullptr;
                {
                    std::lock_guard lock(m_workerMutex);
                    std::swap(ownContext, m_workerContext);
                }
                if (ownContext)
                    ownContext->deleteLater();
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        if (!worker->wait(kAbortWaitMs)) {
            SPDLOG_ERROR("VoiceRecorder::abort: worker thread did not stop within timeout; skipping encoder/muxer "
                         "teardown to avoid a use-after-free race");
            return;
        }
        if (takeWorker() == worker)
            delete worker;
    }
    destroyEncoderAndMuxer();
    m_ring.reset();
    if (!m_takeFinished.load(std::memory_order_acquire) && !m_outputPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_outputPath, ignored);
    }
}

bool VoiceRecorder::isCaptureSilent() const
{
    return m_captureDevice.zeroRunUs() > kSilentAfterUs;
}

bool VoiceRecorder::isCaptureStalled() const
{
    return m_captureDevice.isStalled();
}

CaptureStats VoiceRecorder::lastCaptureStats() const
{
    return m_lastStats;
}

std::uint64_t VoiceRecorder::lastDroppedSamples() const
{
    return m_lastDropped;
}

std::string VoiceRecorder::captureSummary(const CaptureStats& stats, std::uint64_t droppedSamples, bool* warning)
{
    const std::uint64_t droppedMs = droppedSamples / kChannels * 1000 / kSampleRate;
    const std::int64_t capturedMs = stats.capturedUs / 1000;
    if (stats.gapCount == 0 && droppedSamples == 0) {
        if (warning)
            *warning = false;
        return fmt::format(
            "VoiceRecorder: capture summary: captured={}ms, no quiet gaps, no dropped audio", capturedMs);
    }
    std::string list;
    const int kept = std::clamp(stats.gapSampleCount, 0, CaptureStats::kMaxGapSamples);
    for (int i = 0; i < kept; ++i) {
        char item[96];
        std::snprintf(item, sizeof item, "%s@%.1fs+%lldms", i == 0 ? "" : " ",
            static_cast<double>(stats.gapStartUs[i]) / 1000000.0, static_cast<long long>(stats.gapLengthUs[i] / 1000));
        list += item;
    }
    if (warning)
        *warning = true;
    return fmt::format(
        "VoiceRecorder: capture summary: captured={}ms quietGaps(>={}ms,peak<={})={} total={}ms max={}ms "
        "first=[{}] droppedAudio={}ms",
        capturedMs, AudioCaptureDevice::kMinGapUs / 1000, AudioCaptureDevice::kQuietPeak, stats.gapCount,
        stats.gapTotalUs / 1000, stats.gapMaxUs / 1000, list, droppedMs);
}

void VoiceRecorder::logCaptureSummary(const CaptureStats& stats, std::uint64_t droppedSamples)
{
    bool warning = false;
    const std::string text = captureSummary(stats, droppedSamples, &warning);
    if (warning)
        SPDLOG_WARN("{}", text);
    else
        SPDLOG_INFO("{}", text);
}

} // namespace kx::core::audio
