#include "core/playback/PlaybackPipelineImpl.h"

#include <spdlog/spdlog.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
}

#include <chrono>

namespace kx {

namespace {

std::string errorText(int rc)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, buf, sizeof(buf));
    return buf;
}

} // namespace

void PlaybackPipeline::Impl::applySupervision(playback::VideoDecodeSupervisor::Action action, std::int64_t restartUs)
{
    using Action = playback::VideoDecodeSupervisor::Action;
    if (action == Action::RetryNextHwCandidate) {
        videoDecoder->retryNextHwCandidate();
        requestSeek(restartUs);
    } else if (action == Action::FallbackToSoftware) {
        videoDecoder->fallbackToSoftware();
        requestSeek(restartUs);
    }
}

void PlaybackPipeline::Impl::runVideoDecode()
{
    // The seek the decoder was last flushed for: packets read for an older seek are not decoded.
    std::uint64_t flushedSerial = 0;
    const auto flushIfPending = [&] {
        if (!videoFlushPending.exchange(false))
            return;
        flushedSerial = seekSerial.load();
        const int rc = videoDecoder->flushForSeek();
        if (rc < 0)
            SPDLOG_ERROR("PlaybackPipeline: video decoder flush for seek failed rc={}", rc);
        SPDLOG_DEBUG("[{}] DIAG video-decoder flush (seekTarget={})", "runVideoDecode", seekTargetUs.load());
    };
    while (!stop.load()) {
        if (!playing.load()) {
            SPDLOG_TRACE("[runVideoDecode] pausing");
            waitWhilePaused("runVideoDecode");
            if (stop.load())
                break;
            SPDLOG_TRACE("[runVideoDecode] resumed");
        }
        if (softwareFallbackRequested.exchange(false) && videoDecoder->mode() != HwMode::Software) {
            const std::int64_t target = seekTargetUs.load();
            const std::int64_t shown = displayedPtsUs.load();
            const std::int64_t restart = target >= 0 ? target : (shown > 0 ? shown : 0);
            SPDLOG_WARN("PlaybackPipeline: no video frame after seek; dropping hardware decode and restarting at {}us",
                restart);
            videoDecoder->fallbackToSoftware();
            requestSeek(restart);
        }
        flushIfPending();
        std::uint64_t tag = 0;
        std::optional<playback::PacketRef> packet = videoPacketQueue.pop(50, &tag);
        if (!packet)
            continue;
        // A seek may have come while this thread waited for the packet: flush first, so that a
        // packet of the new position never reaches a decoder that is flushed after it.
        flushIfPending();
        if (tag < flushedSerial)
            continue;
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = videoDecoder->decode(packet->get(), [this](AVFrame* f) { return onVideoFrame(f); });
        const std::int64_t us
            = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
        decodeUsTotal.fetch_add(us);
        SPDLOG_TRACE("[{}] decode-call done durUs={} vPktQ={} vFrameQ={}", "runVideoDecode", us,
            videoPacketQueue.size(), videoFrameQueue.size());
        std::int64_t restart = displayedPtsUs.load();
        if (*packet) {
            if (auto pts = toUs((*packet)->pts, videoTimeBase); pts && *pts >= 0)
                restart = *pts;
        }
        if (restart < 0)
            restart = 0;
        packet->reset();
        const std::string text = rc < 0 ? errorText(rc) : std::string();
        playback::VideoDecodeSupervisor::DecodeCall call;
        call.hwFormatRejected = videoDecoder->hwFormatRejected();
        call.decodingInHardware = videoDecoder->mode() != HwMode::Software;
        call.result = rc;
        call.errorText = text.c_str();
        applySupervision(supervisor.afterDecodeCall(call), restart);
    }
}

int PlaybackPipeline::Impl::onVideoFrame(AVFrame* frame)
{
    const std::int64_t raw = framePtsRaw(frame);
    const std::optional<std::int64_t> ptsUs = toUs(raw, videoTimeBase);
    std::int64_t target = seekTargetUs.load();
    if (target >= 0) {
        SPDLOG_DEBUG("[{}] DIAG catchup-window framePtsUs={} seekTarget={} gate={} vFrameQ={}", "operator ()",
            ptsUs.value_or(-1), target, videoFlushPending.load(), videoFrameQueue.size());
    }
    if (videoFlushPending.load())
        return 0;
    if (target >= 0 && ptsUs) {
        if (*ptsUs < target) {
            SPDLOG_TRACE("[{}] post-seek catchup-drop ptsUs={} seekTarget={}", "operator ()", *ptsUs, target);
            return 0;
        }
        if (*ptsUs - target > kStaleLeakUs) {
            SPDLOG_DEBUG("[{}] post-seek stale-leak drop ptsUs={} seekTarget={} aheadUs={}", "operator ()", *ptsUs,
                target, *ptsUs - target);
            return 0;
        }
        SPDLOG_TRACE("[{}] post-seek first-deliver ptsUs={} seekTarget={} gapUs={}", "operator ()", *ptsUs, target,
            *ptsUs - target);
        // A newer seek stored meanwhile keeps its own target.
        seekTargetUs.compare_exchange_strong(target, -1);
    }
    AVFrame* out = frame;
    if (frame->hw_frames_ctx) {
        if (!transferFrame)
            transferFrame.reset(av_frame_alloc());
        if (!transferFrame)
            return AVERROR(ENOMEM);
        av_frame_unref(transferFrame.get());
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = av_hwframe_transfer_data(transferFrame.get(), frame, 0);
        if (rc < 0) {
            SPDLOG_WARN("PlaybackPipeline: hwframe_transfer rc={}", rc);
            supervisor.noteTransferFailure();
            return rc;
        }
        hwTransferUsTotal.fetch_add(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());
        hwTransferCount.fetch_add(1);
        av_frame_copy_props(transferFrame.get(), frame);
        transferFrame->pts = frame->pts;
        transferFrame->best_effort_timestamp = frame->best_effort_timestamp;
        out = transferFrame.get();
        if (!supervisor.keepTransferredFrame(out, ptsUs.value_or(-1)))
            return 0;
    }
    out->pts = raw;
    const int size = videoFrameQueue.push(out, [this] { return videoFlushPending.load(); });
    if (size > 0)
        raisePeak(videoFramePeak, size);
    return 0;
}

} // namespace kx
