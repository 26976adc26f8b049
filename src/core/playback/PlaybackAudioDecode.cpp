#include "core/playback/PlaybackPipelineImpl.h"

#include <spdlog/spdlog.h>

extern "C" {
#include <libavutil/error.h>
}

#include <chrono>

namespace kx {

void PlaybackPipeline::Impl::runAudioDecode()
{
    std::uint64_t flushedSerial = 0;
    const auto flushIfPending = [&] {
        if (!audioFlushPending.exchange(false))
            return;
        flushedSerial = seekSerial.load();
        audioDecoder->flush();
    };
    while (!stop.load()) {
        if (!playing.load()) {
            waitWhilePaused("runAudioDecode");
            if (stop.load())
                break;
        }
        flushIfPending();
        std::uint64_t tag = 0;
        std::optional<playback::PacketRef> packet = audioPacketQueue.pop(50, &tag);
        if (!packet)
            continue;
        flushIfPending();
        if (tag < flushedSerial)
            continue; // read for an older seek
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = audioDecoder->decode(packet->get(), [this](AVFrame* f) { return onAudioFrame(f); });
        const std::int64_t us
            = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
        decodeUsTotal.fetch_add(us);
        SPDLOG_TRACE("[{}] decode-call done durUs={} aPktQ={} aFrameQ={}", "runAudioDecode", us,
            audioPacketQueue.size(), audioFrameQueue.size());
        packet->reset();
        if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(rc, text, sizeof(text));
            SPDLOG_DEBUG("PlaybackPipeline: audio decode rc={} '{}'", rc, text);
        }
    }
}

int PlaybackPipeline::Impl::onAudioFrame(AVFrame* frame)
{
    const std::optional<std::int64_t> ptsUs = toUs(framePtsRaw(frame), audioTimeBase);
    if (audioFlushPending.load())
        return 0;
    const std::int64_t target = seekTargetUs.load();
    if (target >= 0 && ptsUs && *ptsUs < target)
        return 0;
    const int size = audioFrameQueue.push(frame, [this] { return audioFlushPending.load(); });
    if (size > 0)
        raisePeak(audioFramePeak, size);
    return 0;
}

} // namespace kx
