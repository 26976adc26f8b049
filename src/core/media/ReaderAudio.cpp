// Resampled 16-bit PCM from any time of the reader's audio stream. Consecutive chunks continue the
// decoder without seeking and carry over resampled samples that did not fit; a jump of more than
// 5 s forwards or 1 ms backwards seeks.
#include "core/media/MediaSourceReaderImpl.h"

#include <spdlog/spdlog.h>

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

namespace kx {

namespace {

constexpr std::int64_t kContinueBackwardUs = 1000;
constexpr std::int64_t kContinueForwardUs = 5'000'000;
constexpr std::int64_t kEarlyEndMarginUs = 1'000'000;

// Two codec frames, or the stream's own seek pre-roll when that is longer.
std::int64_t audioSeekPrerollUs(const AVStream* st, const AVCodecContext* ctx)
{
    const int rate = ctx && ctx->sample_rate > 0 ? ctx->sample_rate : 0;
    if (rate == 0)
        return 0;
    const std::int64_t samples = std::max<std::int64_t>(st->codecpar->seek_preroll, 2LL * std::max(ctx->frame_size, 0));
    return av_rescale(samples, 1000000, rate);
}

} // namespace

void MediaSourceReader::Impl::setAudioOutputFormat(std::int32_t sampleRate, std::int32_t channels)
{
    if (sampleRate <= 0 || channels <= 0)
        return;
    if (sampleRate == outSampleRate && channels == outChannels)
        return;
    outSampleRate = sampleRate;
    outChannels = channels;
    swr_free(&swr);
    pendingSamples.clear();
    swrConfig = SwrConfig {};
}

int MediaSourceReader::Impl::ensureSwrContext(int inRate, int inChannels, int inFormat, std::uint64_t inMask)
{
    const SwrConfig wanted { outSampleRate, outChannels, inRate, inChannels, inFormat, inMask };
    if (swr && swrConfig.outRate == wanted.outRate && swrConfig.outChannels == wanted.outChannels
        && swrConfig.inRate == inRate && swrConfig.inChannels == inChannels && swrConfig.inFormat == inFormat
        && swrConfig.inMask == inMask)
        return 0;
    if (swr) {
        SPDLOG_DEBUG("MediaSourceReader: swr reconfig: target {}->{}@{}ch, src ({}@{}ch fmt={} mask={:#x}) -> ({}@{}ch "
                     "fmt={} mask={:#x})",
            swrConfig.outRate, outSampleRate, outChannels, swrConfig.inRate, swrConfig.inChannels, swrConfig.inFormat,
            swrConfig.inMask, inRate, inChannels, inFormat, inMask);
        swr_free(&swr);
        swrConfig = SwrConfig {};
    }

    AVChannelLayout outLayout {};
    AVChannelLayout inLayout {};
    av_channel_layout_default(&outLayout, outChannels);
    if (inMask == 0 || av_channel_layout_from_mask(&inLayout, inMask) < 0)
        av_channel_layout_default(&inLayout, inChannels);
    int rc = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, outSampleRate, &inLayout,
        static_cast<AVSampleFormat>(inFormat), inRate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    av_channel_layout_uninit(&inLayout);
    if (rc < 0 || !swr) {
        SPDLOG_ERROR("MediaSourceReader: swr_alloc_set_opts2 failed: {}", rc);
        swr_free(&swr);
        return rc < 0 ? rc : AVERROR(ENOMEM);
    }
    rc = swr_init(swr);
    if (rc < 0) {
        SPDLOG_ERROR("MediaSourceReader: swr_init failed: {}", rc);
        swr_free(&swr);
        return rc;
    }
    swrConfig = wanted;
    return 0;
}

int MediaSourceReader::Impl::readAudioPcmAt(std::int64_t S, std::int32_t frames, AudioPcmS16& out, std::int32_t* status)
{
    if (status)
        *status = 2;
    if (!isOpen || frames <= 0)
        return AVERROR(EINVAL);
    if (audioStream < 0 || !audioCtx)
        return AVERROR_STREAM_NOT_FOUND;
    if (!pkt || !frame)
        return AVERROR(ENOMEM);

    const int C = outChannels;
    out.sampleRate = outSampleRate;
    out.channels = C;
    out.startUs = S;
    const std::size_t N = static_cast<std::size_t>(frames) * static_cast<std::size_t>(C);
    out.samples.assign(N, 0);

    AVStream* ast = audioSt();
    const AVRational tb = ast->time_base;
    const bool tbValid = tb.num > 0 && tb.den > 0;
    // Seeks land a short pre-roll before the start: the first packet a decoder gets after a flush
    // decodes without its overlap state (and MP4 keeps its priming packet just before time 0), so
    // the samples before S are decoded and then dropped by their timestamps instead of being wrong.
    auto seekAudio = [&]() {
        const std::int64_t startUs = std::max<std::int64_t>(S, 0);
        const std::int64_t targetUs = startUs - audioSeekPrerollUs(ast, audioCtx);
        const auto toTs = [&](std::int64_t us) {
            return tbValid ? av_rescale_q(us, AVRational { 1, 1000000 }, tb) : 0;
        };
        int rc = av_seek_frame(formatCtx, audioStream, toTs(targetUs), AVSEEK_FLAG_BACKWARD);
        if (rc < 0 && targetUs < 0) // some demuxers refuse targets before the first packet
            rc = av_seek_frame(formatCtx, audioStream, toTs(0), AVSEEK_FLAG_BACKWARD);
        return rc;
    };

    // After a seek the resampler must not hand out input buffered from the old position; the same
    // context is re-initialised (clearing its buffers), not rebuilt.
    auto resetResamplerBuffers = [&] {
        if (swr && swr_init(swr) < 0) {
            swr_free(&swr);
            swrConfig = SwrConfig {};
        }
    };
    // Audio and video reads share the demuxer: whatever one side reads, the other has to seek for.
    auto movingDemuxer = [&] {
        if (videoStream >= 0)
            cursorUs = kUnsetUs;
    };
    const std::int64_t delta = S - audioCursorUs;
    const bool continuing = audioPositionValid && (audioCursorUs != 0 || !pendingSamples.empty())
        && delta >= -kContinueBackwardUs && delta <= kContinueForwardUs;
    if (!continuing) {
        movingDemuxer();
        SPDLOG_TRACE("[{}] audioSeek localUs={} cursorUs={} deltaUs={}", "readAudioPcmAt", S, audioCursorUs, delta);
        if (const int rc = seekAudio(); rc < 0)
            SPDLOG_WARN("MediaSourceReader: audio seek failed: {} (continuing)", rc);
        avcodec_flush_buffers(audioCtx);
        resetResamplerBuffers();
        pendingSamples.clear();
        audioCursorUs = S;
    }

    std::size_t produced = 0;
    if (continuing && S > audioCursorUs && !pendingSamples.empty()) {
        // The carried-over samples start at the cursor: the part before S belongs to no chunk now.
        const std::size_t skip
            = static_cast<std::size_t>(av_rescale_rnd(S - audioCursorUs, outSampleRate, 1000000, AV_ROUND_DOWN))
            * static_cast<std::size_t>(C);
        pendingSamples.erase(pendingSamples.begin(),
            pendingSamples.begin() + static_cast<std::ptrdiff_t>(std::min(skip, pendingSamples.size())));
    }
    if (continuing && !pendingSamples.empty()) {
        const std::size_t take = std::min(N, pendingSamples.size());
        std::copy_n(pendingSamples.begin(), take, out.samples.begin());
        pendingSamples.erase(pendingSamples.begin(), pendingSamples.begin() + static_cast<std::ptrdiff_t>(take));
        produced = take;
    }

    bool eof = false;
    bool reseekedThisCall = false;
    std::vector<std::int16_t> scratch;
    auto errorEnd = [&](int rc, bool demuxOrDecoder) {
        if (demuxOrDecoder)
            SPDLOG_WARN("MediaSourceReader: audio decode error: {}", rc);
        av_frame_unref(frame);
        return rc;
    };

    while (produced < N) {
        int rc = avcodec_receive_frame(audioCtx, frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            movingDemuxer();
            const int readRc = av_read_frame(formatCtx, pkt);
            if (readRc == AVERROR_EOF) {
                avcodec_send_packet(audioCtx, nullptr);
                rc = avcodec_receive_frame(audioCtx, frame);
                if (rc != 0) {
                    // End of the audio: real, or an index that ends early (damaged file).
                    std::int64_t D = info.durationUs;
                    if (ast->duration > 0 && tbValid)
                        D = av_rescale_q(ast->duration, tb, AVRational { 1, 1000000 });
                    if (D >= 1 && S < D - kEarlyEndMarginUs && !reseekedThisCall) {
                        reseekedThisCall = true;
                        const int seekRc = seekAudio();
                        avcodec_flush_buffers(audioCtx);
                        resetResamplerBuffers();
                        if (!audioEofLogged) {
                            audioEofLogged = true;
                            SPDLOG_WARN("MediaSourceReader: audio EOF at localUs={} well before audio durationUs={} -- "
                                        "reseeking (damaged-index recovery, seekRc={}); further occurrences on this "
                                        "reader are not logged",
                                S, D, seekRc);
                        }
                        continue;
                    }
                    eof = true;
                    break;
                }
            } else if (readRc < 0) {
                return errorEnd(readRc, true);
            } else {
                if (pkt->stream_index != audioStream) {
                    av_packet_unref(pkt);
                    continue;
                }
                const int sent = avcodec_send_packet(audioCtx, pkt);
                av_packet_unref(pkt);
                if (sent < 0 && sent != AVERROR(EAGAIN))
                    return errorEnd(sent, true);
                continue;
            }
        } else if (rc < 0) {
            return errorEnd(rc, true);
        }

        // A decoded frame.
        const std::uint64_t mask
            = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : std::uint64_t { 0 };
        const int inRate = frame->sample_rate;
        if (const int src = ensureSwrContext(inRate, frame->ch_layout.nb_channels, frame->format, mask); src < 0)
            return errorEnd(src, false);
        const std::int64_t P = (frame->pts != AV_NOPTS_VALUE && tbValid)
            ? av_rescale_q(frame->pts, tb, AVRational { 1, 1000000 })
            : audioCursorUs;
        // Output frames before S: counted in samples from the frame's own timestamp (so that a start
        // on a whole output sample is sample-exact whatever the microsecond rounding of P), plus what
        // the resampler still holds from earlier frames, which comes out first.
        std::int64_t K = 0;
        if (P < S) {
            K = (frame->pts != AV_NOPTS_VALUE && tbValid)
                ? av_rescale_rnd(S, outSampleRate, 1000000, AV_ROUND_DOWN)
                    - av_rescale_q_rnd(frame->pts, tb, AVRational { 1, outSampleRate },
                        static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX))
                : av_rescale_rnd(S - P, outSampleRate, 1000000, AV_ROUND_DOWN);
            K = std::max<std::int64_t>(K + swr_get_delay(swr, outSampleRate), 0);
        }
        const std::int64_t M
            = av_rescale_rnd(swr_get_delay(swr, inRate) + frame->nb_samples, outSampleRate, inRate, AV_ROUND_UP);
        if (M < 1) {
            av_frame_unref(frame);
            continue;
        }
        scratch.assign(static_cast<std::size_t>(M) * static_cast<std::size_t>(C), 0);
        std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(scratch.data());
        const int n = swr_convert(
            swr, &dst, static_cast<int>(M), const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        av_frame_unref(frame);
        if (n < 1 || n - K < 1)
            continue;
        const std::size_t begin = static_cast<std::size_t>(K) * static_cast<std::size_t>(C);
        const std::size_t usable = static_cast<std::size_t>(n - K) * static_cast<std::size_t>(C);
        const std::size_t fit = std::min(usable, N - produced);
        std::copy_n(scratch.begin() + static_cast<std::ptrdiff_t>(begin), fit,
            out.samples.begin() + static_cast<std::ptrdiff_t>(produced));
        produced += fit;
        if (fit < usable)
            pendingSamples.insert(pendingSamples.end(), scratch.begin() + static_cast<std::ptrdiff_t>(begin + fit),
                scratch.begin() + static_cast<std::ptrdiff_t>(begin + usable));
    }

    audioPositionValid = true;
    const std::int64_t framesProduced = static_cast<std::int64_t>(produced / static_cast<std::size_t>(C));
    audioCursorUs = S + av_rescale_rnd(framesProduced, 1000000, outSampleRate, AV_ROUND_DOWN);
    SPDLOG_TRACE("MediaSourceReader::readAudioPcmAt localUs={} requested={} produced={}", S, frames, framesProduced);
    if (status)
        *status = (eof && produced == 0) ? 1 : 0;
    return 0;
}

} // namespace kx
