#include "core/playback/PlaybackPipeline.h"

#include "av/StreamRotation.h"
#include "core/playback/PlaybackPipelineImpl.h"
#include "core/playback/PlaybackTiming.h"

#include <spdlog/spdlog.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <chrono>
#include <system_error>
#include <thread>

namespace kx {

namespace {

std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::optional<std::int64_t> PlaybackPipeline::Impl::toUs(std::int64_t ts, AVRational tb) const
{
    if (ts == AV_NOPTS_VALUE || tb.den == 0)
        return std::nullopt;
    return av_rescale_q(ts, tb, AVRational { 1, 1000000 });
}

std::int64_t PlaybackPipeline::Impl::framePtsRaw(const AVFrame* frame) const
{
    if (!frame)
        return AV_NOPTS_VALUE;
    return frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
}

bool PlaybackPipeline::Impl::open(const std::string& path)
{
    if (input) {
        SPDLOG_WARN("PlaybackPipeline::open called twice on '{}'", path);
        return false;
    }
    if (videoPacketQueue.closed()) {
        SPDLOG_WARN("PlaybackPipeline::open after shutdown on '{}'; a pipeline is not reopened", path);
        return false;
    }
    input = std::make_unique<FormatInput>(path);
    const int rc = input->open();
    if (rc < 0) {
        SPDLOG_ERROR("PlaybackPipeline: demuxer open failed for '{}' rc={}", path, rc);
        input.reset();
        return false;
    }
    videoStreamIndex = input->videoStream;
    audioStreamIndex = input->audioStream;
    durationUs = input->ctx->duration > 0 ? input->ctx->duration : 0;

    if (videoStreamIndex >= 0) {
        const AVStream* st = input->ctx->streams[videoStreamIndex];
        videoTimeBase = st->time_base;
        rotationDegrees = av::streamRotationDeg(st);
        videoCodecParams.reset(avcodec_parameters_alloc());
        if (videoCodecParams && avcodec_parameters_copy(videoCodecParams.get(), st->codecpar) >= 0) {
            streamColors.colorTrc = videoCodecParams->color_trc;
            streamColors.colorPrimaries = videoCodecParams->color_primaries;
            streamColors.colorRange = videoCodecParams->color_range;
            videoDecoder = std::make_unique<AVDecoder>(videoCodecParams.get());
            const int vrc = videoDecoder->open();
            if (vrc < 0) {
                SPDLOG_ERROR("PlaybackPipeline: video decoder open failed rc={}", vrc);
                videoDecoder.reset();
                videoCodecParams.reset();
            }
        } else {
            SPDLOG_ERROR("PlaybackPipeline: video decoder open failed rc={}", AVERROR(ENOMEM));
            videoCodecParams.reset();
        }
        fps = playback::playbackFrameRate(
            st->avg_frame_rate.num, st->avg_frame_rate.den, st->r_frame_rate.num, st->r_frame_rate.den);
        const playback::SyncWindow window = playback::syncWindowForFps(fps);
        displayLookaheadUs = window.displayLookaheadUs;
        syncToleranceUs = window.syncToleranceUs;
        SPDLOG_DEBUG("PlaybackPipeline: fps={:.3f} display_lookahead={}us sync_tolerance={}us", fps, displayLookaheadUs,
            syncToleranceUs);
    }
    if (audioStreamIndex >= 0) {
        const AVStream* st = input->ctx->streams[audioStreamIndex];
        audioTimeBase = st->time_base;
        audioCodecParams.reset(avcodec_parameters_alloc());
        if (audioCodecParams && avcodec_parameters_copy(audioCodecParams.get(), st->codecpar) >= 0) {
            audioDecoder = std::make_unique<AVDecoder>(audioCodecParams.get());
            const int arc = audioDecoder->open();
            if (arc < 0) {
                SPDLOG_ERROR("PlaybackPipeline: audio decoder open failed rc={}", arc);
                audioDecoder.reset();
                audioCodecParams.reset();
            }
        } else {
            SPDLOG_ERROR("PlaybackPipeline: audio decoder open failed rc={}", AVERROR(ENOMEM));
            audioCodecParams.reset();
        }
    }
    if (!videoCodecParams && !audioCodecParams) {
        SPDLOG_ERROR("PlaybackPipeline: source '{}' has neither video nor audio", path);
        input.reset();
        return false;
    }

    videoPacketQueue.setCapacity(kVideoPacketCapacity);
    audioPacketQueue.setCapacity(kAudioPacketCapacity);
    int frameCap = 32;
    if (videoCodecParams) {
        const AVCodecParameters* p = videoCodecParams.get();
        frameCap = playback::adaptiveVideoFrameCap(p->format, p->width, p->height, fps);
        const char* fmtName = p->format >= 0 ? av_get_pix_fmt_name(static_cast<AVPixelFormat>(p->format)) : nullptr;
        SPDLOG_DEBUG("PlaybackPipeline: adaptive video frame cap={} ({}x{} fmt={} frameBytes={} fps={:.2f})", frameCap,
            p->width, p->height, fmtName ? fmtName : "none", playback::videoFrameBytes(p->format, p->width, p->height),
            fps);
    }
    videoFrameQueue.setCapacity(frameCap);
    audioFrameQueue.setCapacity(kAudioFrameCapacity);
    audioFrameQueue.setDropWhenFull(true);

    playing.store(false);
    stop.store(false);
    try {
        workers.start([this] { runDemux(); });
        if (videoDecoder)
            workers.start([this] { runVideoDecode(); });
        if (audioDecoder)
            workers.start([this] { runAudioDecode(); });
    } catch (const std::system_error& e) {
        SPDLOG_ERROR("PlaybackPipeline: could not start a worker thread for '{}': {}", path, e.what());
        if (!shutdown(PlaybackPipeline::kShutdownTimeoutMs))
            abandoned = true; // a started worker is wedged: this state must not be freed
        return false;
    }
    SPDLOG_INFO("PlaybackPipeline: opened '{}' video={} audio={}", path, videoCodecParams ? "yes" : "no",
        audioCodecParams ? "yes" : "no");
    return true;
}

void PlaybackPipeline::Impl::waitWhilePaused(const char* who)
{
    SPDLOG_TRACE("[{}] park", who);
    std::unique_lock lock(pauseMutex);
    pauseCv.wait(lock, [&] { return playing.load() || stop.load(); });
    SPDLOG_TRACE("[{}] wake playing={} stop={}", who, playing.load(), stop.load());
}

void PlaybackPipeline::Impl::requestSeek(std::int64_t restartUs)
{
    seekTargetUs.store(restartUs);
    {
        std::lock_guard lock(seekMutex);
        pendingSeekUs = restartUs;
        seekSerial.fetch_add(1);
    }
    videoFlushPending.store(true);
}

bool PlaybackPipeline::Impl::shutdown(int timeoutMs)
{
    stop.store(true);
    {
        std::lock_guard lock(pauseMutex);
        playing.store(true);
    }
    pauseCv.notify_all();
    videoPacketQueue.close();
    audioPacketQueue.close();
    videoFrameQueue.close();
    audioFrameQueue.close();
    if (!workers.waitForExit(timeoutMs)) {
        SPDLOG_ERROR(
            "PlaybackPipeline: {} worker thread(s) did not exit within {}ms (decoder likely wedged in a driver "
            "call); detaching and leaking pipeline state",
            workers.live(), timeoutMs);
        workers.detachAll();
        return false;
    }
    workers.joinAll();
    converter.reset();
    transferFrame.reset();
    videoPacketQueue.clear();
    audioPacketQueue.clear();
    videoFrameQueue.clear();
    audioFrameQueue.clear();
    videoDecoder.reset();
    audioDecoder.reset();
    videoCodecParams.reset();
    audioCodecParams.reset();
    input.reset();
    {
        std::lock_guard lock(latestFrameMutex);
        latestFrame.reset();
    }
    return true;
}

PlaybackPipeline::PlaybackPipeline()
    : impl_(std::make_unique<Impl>())
{
}

PlaybackPipeline::~PlaybackPipeline()
{
    shutdown();
}

void PlaybackPipeline::shutdown()
{
    if (!impl_)
        return;
    if (!impl_->shutdown(kShutdownTimeoutMs))
        (void)impl_.release(); // a wedged worker may still use it
}

bool PlaybackPipeline::open(const std::string& path)
{
    if (!impl_)
        return false;
    const bool ok = impl_->open(path);
    if (impl_->abandoned)
        (void)impl_.release();
    return ok;
}

void PlaybackPipeline::play()
{
    if (!impl_)
        return;
    {
        std::lock_guard lock(impl_->pauseMutex);
        impl_->playing.store(true);
    }
    impl_->pauseCv.notify_all();
    impl_->playRequestMs.store(steadyMs());
    impl_->coldStartMs.store(-1);
}

void PlaybackPipeline::pause()
{
    if (impl_)
        impl_->playing.store(false);
}

void PlaybackPipeline::seek(std::int64_t globalUs)
{
    if (!impl_)
        return;
    Impl& d = *impl_;
    SPDLOG_DEBUG("PlaybackPipeline::seek globalUs={}", globalUs);
    d.seekTargetUs.store(globalUs);
    {
        // Counted before the flush flags are raised and the queues cleared: a decode thread that
        // sees a flag flushes for this seek, and a packet the demux thread reads for the old
        // position is dropped instead of reaching a flushed decoder.
        std::lock_guard lock(d.seekMutex);
        d.pendingSeekUs = globalUs;
        d.seekSerial.fetch_add(1);
    }
    if (d.videoCodecParams)
        d.videoFlushPending.store(true);
    if (d.audioCodecParams)
        d.audioFlushPending.store(true);
    d.videoPacketQueue.clear();
    d.audioPacketQueue.clear();
    d.videoFrameQueue.clear();
    d.audioFrameQueue.clear();
    d.displayedPtsUs.store(-1);
    std::lock_guard lock(d.latestFrameMutex);
    d.latestFrame.reset();
}

void PlaybackPipeline::setTargetAudioFormat(int sampleRate, int channels)
{
    if (!impl_)
        return;
    if (sampleRate < 1 || channels < 1) {
        SPDLOG_WARN("PlaybackPipeline::setTargetAudioFormat: invalid sr={} ch={}; ignored", sampleRate, channels);
        return;
    }
    if (sampleRate == impl_->targetSampleRate && channels == impl_->targetChannels)
        return;
    impl_->targetSampleRate = sampleRate;
    impl_->targetChannels = channels;
    SPDLOG_INFO("PlaybackPipeline::setTargetAudioFormat: sr={} ch={}", sampleRate, channels);
}

std::shared_ptr<const VideoFrameYuv420> PlaybackPipeline::latestFrame() const
{
    if (!impl_)
        return nullptr;
    std::lock_guard lock(impl_->latestFrameMutex);
    return impl_->latestFrame;
}

bool PlaybackPipeline::hasVideo() const
{
    return impl_ && impl_->videoCodecParams != nullptr;
}

bool PlaybackPipeline::hasAudio() const
{
    return impl_ && impl_->audioCodecParams != nullptr;
}

bool PlaybackPipeline::isSeekPending() const
{
    return impl_ && impl_->seekTargetUs.load() >= 0;
}

std::int64_t PlaybackPipeline::displayedPtsUs() const
{
    if (!impl_ || impl_->seekTargetUs.load() >= 0)
        return -1;
    return impl_->displayedPtsUs.load();
}

std::int64_t PlaybackPipeline::coldStartMs() const
{
    return impl_ ? impl_->coldStartMs.load() : -1;
}

std::int64_t PlaybackPipeline::durationUs() const
{
    return impl_ ? impl_->durationUs : 0;
}

int PlaybackPipeline::rotationDegrees() const
{
    return impl_ ? impl_->rotationDegrees : 0;
}

double PlaybackPipeline::frameRate() const
{
    return impl_ ? impl_->fps : 0.0;
}

int PlaybackPipeline::videoFrameQueueDepth() const
{
    return impl_ ? impl_->videoFrameQueue.size() : 0;
}

int PlaybackPipeline::videoPacketQueueDepth() const
{
    return impl_ ? impl_->videoPacketQueue.size() : 0;
}

int PlaybackPipeline::audioFrameQueueDepth() const
{
    return impl_ ? impl_->audioFrameQueue.size() : 0;
}

void PlaybackPipeline::queuedVideoPtsUs(std::vector<std::int64_t>& out, int maxCount) const
{
    out.clear();
    if (!impl_ || maxCount <= 0)
        return;
    const Impl& d = *impl_;
    d.videoFrameQueue.forOldest(maxCount, [&](const AVFrame* f) {
        if (auto us = d.toUs(d.framePtsRaw(f), d.videoTimeBase))
            out.push_back(*us);
    });
}

int PlaybackPipeline::waitForAudioFrames(int minFrames, int timeoutMs)
{
    if (!impl_ || !impl_->audioCodecParams)
        return 0;
    int size = impl_->audioFrameQueue.size();
    if (minFrames <= 0)
        return size;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    while (size < minFrames && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        size = impl_->audioFrameQueue.size();
    }
    return size;
}

bool PlaybackPipeline::requestSoftwareDecodeFallback()
{
    if (!impl_ || !impl_->videoDecoder)
        return false;
    if (impl_->softwareFallbackUsed.exchange(true))
        return false;
    impl_->softwareFallbackRequested.store(true);
    return true;
}

} // namespace kx
