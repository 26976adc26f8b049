#include "core/playback/PlaybackPipelineImpl.h"

#include <spdlog/spdlog.h>

extern "C" {
#include <libavutil/error.h>
}

#include <chrono>
#include <thread>

namespace kx {

namespace {

std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string errorText(int rc)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, buf, sizeof(buf));
    return buf;
}

} // namespace

void PlaybackPipeline::Impl::runDemux()
{
    AVPacket* packet = av_packet_alloc();
    if (!packet) {
        SPDLOG_ERROR("PlaybackPipeline: demux thread av_packet_alloc failed");
        return;
    }
    bool postSeek = false;
    std::uint64_t servedSerial = seekSerial.load();
    const std::function<bool()> staleSinceSeek = [&] { return seekSerial.load() != servedSerial; };
    while (!stop.load()) {
        if (!playing.load()) {
            SPDLOG_TRACE("[runDemux] pausing");
            waitWhilePaused("runDemux");
            if (stop.load())
                break;
            SPDLOG_TRACE("[runDemux] resumed");
        }
        std::int64_t seekUs = -1;
        {
            std::lock_guard lock(seekMutex);
            seekUs = pendingSeekUs;
            pendingSeekUs = -1;
            servedSerial = seekSerial.load();
        }
        if (seekUs >= 0) {
            SPDLOG_TRACE("[runDemux] servicing pending seek seekUs={}", seekUs);
            const int anchor = videoDecoder ? videoStreamIndex : audioStreamIndex;
            const AVRational tb = videoDecoder ? videoTimeBase : audioTimeBase;
            const std::int64_t ts = av_rescale_q(seekUs, AVRational { 1, 1000000 }, tb);
            const int rc = input->seek(anchor, ts);
            if (rc < 0) {
                SPDLOG_WARN(
                    "PlaybackPipeline: seek failed rc={} '{}' anchor={} us={}", rc, errorText(rc), anchor, seekUs);
            } else {
                seekIssuedMs.store(steadyMs());
                SPDLOG_TRACE("[{}] demux-seek issued seekUs={} anchor={}", "runDemux", seekUs, anchor);
            }
            if (videoDecoder)
                videoPacketQueue.clear();
            if (audioDecoder)
                audioPacketQueue.clear();
            endOfStreamSignalled = false;
            postSeek = true;
        }
        const int rc = input->readPacket(packet);
        if (rc == AVERROR_EOF) {
            if (!endOfStreamSignalled) {
                if (videoDecoder)
                    videoPacketQueue.pushEndMarker(servedSerial);
                if (audioDecoder)
                    audioPacketQueue.pushEndMarker(servedSerial);
                endOfStreamSignalled = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (rc < 0) {
            SPDLOG_DEBUG("PlaybackPipeline: read_frame rc={} '{}'", rc, errorText(rc));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            av_packet_unref(packet);
            continue;
        }
        if (videoDecoder && packet->stream_index == videoStreamIndex) {
            if (postSeek) {
                SPDLOG_DEBUG("[{}] DIAG first post-seek video pkt ptsUs={} dtsUs={} keyframe={}", "runDemux",
                    toUs(packet->pts, videoTimeBase).value_or(-1), toUs(packet->dts, videoTimeBase).value_or(-1),
                    (packet->flags & AV_PKT_FLAG_KEY) ? 1 : 0);
                postSeek = false;
            }
            const int size = videoPacketQueue.push(packet, staleSinceSeek, servedSerial);
            if (size > 0)
                raisePeak(videoPacketPeak, size);
        } else if (audioDecoder && packet->stream_index == audioStreamIndex) {
            const int size = audioPacketQueue.push(packet, staleSinceSeek, servedSerial);
            if (size > 0)
                raisePeak(audioPacketPeak, size);
        }
        av_packet_unref(packet);
    }
    if (videoDecoder)
        videoPacketQueue.pushEndMarker(servedSerial);
    if (audioDecoder)
        audioPacketQueue.pushEndMarker(servedSerial);
    av_packet_free(&packet);
}

} // namespace kx
