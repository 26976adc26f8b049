// The packet-to-frame loop shared by every video read: feeds the chosen video stream to the
// decoder, turns hardware trouble into an armed switch that the caller answers with a fresh seek,
// and rides over damaged stretches in software within the tolerance's limits.
#include "core/media/MediaSourceReaderImpl.h"

#include <spdlog/spdlog.h>

#include <optional>

namespace kx {

void MediaSourceReader::Impl::rememberPacketDts(const AVPacket* p)
{
    if (recentPacketDts.size() >= kMaxRecentPacketDts && recentPacketDts.find(p->pts) == recentPacketDts.end())
        recentPacketDts.erase(recentPacketDts.begin());
    recentPacketDts[p->pts] = p->dts;
}

void MediaSourceReader::Impl::awaitKeyframeAfterSeek(std::int64_t wantUs)
{
    awaitingKeyframe = streamFlagsKeyframes && videoTimeBaseValid();
    keyframeWaitUntilUs = wantUs;
    packetsAwaitingKeyframe = 0;
}

bool MediaSourceReader::Impl::skipWhileAwaitingKeyframe(const AVPacket* p)
{
    const bool key = (p->flags & AV_PKT_FLAG_KEY) != 0;
    if (key)
        streamFlagsKeyframes = true;
    if (!awaitingKeyframe)
        return false;
    const std::int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    if (key || ts == AV_NOPTS_VALUE || videoTsToUs(ts) + kFrameToleranceUs >= keyframeWaitUntilUs) {
        awaitingKeyframe = false;
        return false;
    }
    if (++packetsAwaitingKeyframe <= kMaxPacketsAwaitingKeyframe)
        return true;
    // A stream whose keyframe flags cannot be relied on: decode whatever comes from now on.
    SPDLOG_WARN("MediaSourceReader: no keyframe within {} packets after a seek in '{}'; no longer waiting for "
                "keyframes",
        kMaxPacketsAwaitingKeyframe, shortPath());
    awaitingKeyframe = false;
    streamFlagsKeyframes = false;
    return false;
}

int MediaSourceReader::Impl::decodeNextVideoFrameInto(AVFrame* out)
{
    if (videoStream < 0 || !decoder || !decoder->context() || !pkt)
        return AVERROR_STREAM_NOT_FOUND;
    if (tolerance.popQueued(out))
        return 0;

    const bool startedInSoftware = decoder->mode() == HwMode::Software;

    // Hardware errors switch the decoder (the caller reseeks); software INVALIDDATA may be ridden over.
    auto handleError = [&](int err, bool onSend) -> std::optional<int> {
        if (decoder->mode() != HwMode::Software) {
            const int rc = decoder->fallbackToSoftware();
            if (rc == 0 && decoder->mode() == HwMode::Software) {
                if (onSend)
                    SPDLOG_INFO("MediaSourceReader: HW send_packet rc={} for '{}', fallback to sw armed; caller will "
                                "reseek",
                        err, shortPath());
                else
                    SPDLOG_INFO("MediaSourceReader: HW decode rc={} for '{}', fallback to sw armed; caller will reseek",
                        err, shortPath());
                cursorUs = kUnsetUs;
                return AVERROR(EAGAIN);
            }
        } else if (startedInSoftware && err == AVERROR_INVALIDDATA) {
            if (tolerance.tolerate(err, toleranceParams()))
                return std::nullopt; // ask the decoder again
            return tolerance.giveUp(toleranceParams());
        }
        return err;
    };

    for (;;) {
        int rc = decoder->receiveFrame(out);
        if (rc == 0) {
            if (decoder->hwFormatRejected()) {
                const std::string oldMode = decodeModeName();
                const int reopened = decoder->retryNextHwCandidate();
                SPDLOG_INFO("MediaSourceReader: HW mode {} rejected '{}' at get_format; reopened rc={} as mode {}; "
                            "caller will reseek",
                    oldMode, shortPath(), reopened, decodeModeName());
                av_frame_unref(out);
                cursorUs = kUnsetUs;
                return AVERROR(EAGAIN);
            }
            break;
        }
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
            if (auto result = handleError(rc, false))
                return *result;
            continue;
        }

        audioPositionValid = false; // the audio side must seek before it reads again
        const int readRc = av_read_frame(formatCtx, pkt);
        if (readRc == AVERROR_EOF) {
            decoder->sendPacket(nullptr);
            rc = decoder->receiveFrame(out);
            if (rc == 0)
                break;
            if (decoder->mode() == HwMode::Software && tolerance.active() && tolerance.hasLastFrame()
                && !tolerance.flushedAtEnd()) {
                if (tolerance.fillGapToEnd() && tolerance.popQueued(out))
                    return 0;
            }
            return AVERROR_EOF;
        }
        if (readRc < 0)
            return readRc;
        if (pkt->stream_index != videoStream || skipWhileAwaitingKeyframe(pkt)) {
            av_packet_unref(pkt);
            continue;
        }
        if (observedSeekEnabled && pkt->pts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE)
            rememberPacketDts(pkt);
        if (decoder->mode() == HwMode::Software) {
            const std::int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (!tolerance.notePacketSent(t)) {
                av_packet_unref(pkt);
                return tolerance.giveUp(toleranceParams());
            }
        }
        const int sent = decoder->sendPacket(pkt);
        av_packet_unref(pkt);
        if (sent >= 0 || sent == AVERROR(EAGAIN))
            continue;
        if (auto result = handleError(sent, true))
            return *result;
    }

    if (decoder->mode() == HwMode::Software && tolerance.noteDecodedFrame(out))
        tolerance.popQueued(out);
    return 0;
}

} // namespace kx
