// Decodes the first audio stream with FFmpeg, converts each frame to interleaved S16 at the
// source's own rate and channel count, and reduces the samples to peaks once per minute of
// stream time.
#include "core/pictogram/PictogramGenerator.h"

#include "core/pictogram/PictogramLevels.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>

namespace kx {
namespace {

constexpr std::int64_t kChunkUs = 60'000'000;
constexpr std::int64_t kLeadingGapMaxUs = 5'000'000;
constexpr AVRational kMicroseconds { 1, 1'000'000 };

struct InputClose {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct LayoutUninit {
    void operator()(AVChannelLayout* l) const
    {
        av_channel_layout_uninit(l);
        delete l;
    }
};

// The reduction state of one call.
class PeakAccumulator {
public:
    PeakAccumulator(int rate, int channels, AVRational timeBase, SwrContext* swr, AVSampleFormat inFormat)
        : m_rate(rate)
        , m_channels(channels)
        , m_timeBase(timeBase)
        , m_swr(swr)
        , m_inFormat(inFormat)
    {
        m_samples.reserve(static_cast<std::size_t>(std::int64_t(rate) * channels * kChunkUs / 1'000'000 + 1024));
    }

    // Accounts one decoded frame; false when its samples could not be converted.
    bool addFrame(const AVFrame* frame, bool firstFrameRule)
    {
        const std::int64_t start
            = frame->pts != AV_NOPTS_VALUE ? av_rescale_q(frame->pts, m_timeBase, kMicroseconds) : m_endUs;
        const std::int64_t duration = av_rescale_q(frame->nb_samples, AVRational { 1, m_rate }, kMicroseconds);
        m_endUs = start + duration;
        if (firstFrameRule && !m_firstFrameSeen) {
            m_firstFrameSeen = true;
            if (start >= 1 && start <= kLeadingGapMaxUs) {
                const std::int64_t pad = av_rescale_q(start, kMicroseconds, AVRational { 1, m_rate });
                if (pad > 0) {
                    m_samples.insert(m_samples.end(), static_cast<std::size_t>(pad * m_channels), std::int16_t(0));
                }
            }
        }
        if (start - m_chunkStartUs >= kChunkUs) {
            flush(start - m_chunkStartUs);
            m_chunkStartUs = start;
        }
        return convert(frame);
    }

    // Reduces what is left and returns the end time reached.
    std::int64_t finish()
    {
        const std::int64_t end = std::max(m_endUs, m_chunkStartUs);
        if (end > m_chunkStartUs) {
            flush(end - m_chunkStartUs);
        }
        return end;
    }

    std::int64_t endUs() const { return std::max(m_endUs, m_chunkStartUs); }
    const std::vector<std::int64_t>& peaks() const { return m_peaks; }

private:
    bool convert(const AVFrame* frame)
    {
        if (frame->nb_samples <= 0) {
            return true;
        }
        // A frame whose layout or format differs from what the resampler was set up for would make
        // it read planes the frame does not have.
        if (frame->ch_layout.nb_channels != m_channels || frame->format != m_inFormat) {
            SPDLOG_WARN("PictogramGenerator: frame format changed mid-stream (ch={} fmt={}, expected ch={} fmt={})",
                frame->ch_layout.nb_channels, frame->format, m_channels, static_cast<int>(m_inFormat));
            return false;
        }
        const int n = swr_get_out_samples(m_swr, frame->nb_samples);
        if (n <= 0) {
            return true;
        }
        m_scratch.resize(static_cast<std::size_t>(n) * m_channels);
        auto* out = reinterpret_cast<std::uint8_t*>(m_scratch.data());
        const int got
            = swr_convert(m_swr, &out, n, const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got < 0) {
            SPDLOG_WARN("PictogramGenerator: swr_convert failed: {}", got);
            return false;
        }
        m_samples.insert(m_samples.end(), m_scratch.begin(), m_scratch.begin() + std::ptrdiff_t(got) * m_channels);
        return true;
    }

    void flush(std::int64_t chunkUs)
    {
        if (m_samples.empty()) {
            return;
        }
        const double exact = static_cast<double>(chunkUs) / 1'000'000.0 * kPictogramLevelsPerSecond;
        const std::uint64_t buckets = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(exact));
        const std::vector<std::int64_t> peaks = pictogramBucketPeaks(m_samples.data(), m_samples.size(), buckets);
        m_peaks.insert(m_peaks.end(), peaks.begin(), peaks.end());
        m_samples.clear();
    }

    int m_rate;
    int m_channels;
    AVRational m_timeBase;
    SwrContext* m_swr;
    AVSampleFormat m_inFormat;
    std::vector<std::int16_t> m_samples;
    std::vector<std::int16_t> m_scratch;
    std::vector<std::int64_t> m_peaks;
    std::int64_t m_chunkStartUs = 0;
    std::int64_t m_endUs = 0;
    bool m_firstFrameSeen = false;
};

} // namespace

PictogramGenerator::Result PictogramGenerator::generate(const std::string& utf8Path)
{
    Result result;
    if (utf8Path.empty()) {
        result.status = OpenFailed;
        return result;
    }
    AVFormatContext* rawInput = nullptr;
    int rc = avformat_open_input(&rawInput, utf8Path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        SPDLOG_WARN("PictogramGenerator: avformat_open_input '{}' failed: {}", utf8Path, rc);
        result.status = OpenFailed;
        return result;
    }
    std::unique_ptr<AVFormatContext, InputClose> input(rawInput);
    rc = avformat_find_stream_info(input.get(), nullptr);
    if (rc < 0) {
        SPDLOG_WARN("PictogramGenerator: find_stream_info '{}' failed: {}", utf8Path, rc);
        result.status = OpenFailed;
        return result;
    }
    int streamIndex = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            streamIndex = static_cast<int>(i);
            break;
        }
    }
    if (streamIndex < 0) {
        result.status = NoAudioStream;
        return result;
    }
    AVStream* stream = input->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        SPDLOG_WARN("PictogramGenerator: no decoder for codec_id {}", static_cast<int>(stream->codecpar->codec_id));
        result.status = DecoderFailed;
        return result;
    }
    std::unique_ptr<AVCodecContext, CodecContextFree> ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        result.status = DecoderFailed;
        return result;
    }
    rc = avcodec_parameters_to_context(ctx.get(), stream->codecpar);
    if (rc < 0) {
        SPDLOG_WARN("PictogramGenerator: parameters_to_context failed: {}", rc);
        result.status = DecoderFailed;
        return result;
    }
    rc = avcodec_open2(ctx.get(), codec, nullptr);
    if (rc < 0) {
        SPDLOG_WARN("PictogramGenerator: avcodec_open2 failed: {}", rc);
        result.status = DecoderFailed;
        return result;
    }
    const int rate = ctx->sample_rate;
    const int channels = ctx->ch_layout.nb_channels;
    if (rate < 1 || channels < 1) {
        SPDLOG_WARN("PictogramGenerator: bad source format rate={} ch={}", rate, channels);
        result.status = DecoderFailed;
        return result;
    }

    std::unique_ptr<AVChannelLayout, LayoutUninit> outLayout(new AVChannelLayout {});
    std::unique_ptr<AVChannelLayout, LayoutUninit> inLayout(new AVChannelLayout {});
    av_channel_layout_default(outLayout.get(), channels);
    av_channel_layout_copy(inLayout.get(), &ctx->ch_layout);
    SwrContext* rawSwr = nullptr;
    rc = swr_alloc_set_opts2(
        &rawSwr, outLayout.get(), AV_SAMPLE_FMT_S16, rate, inLayout.get(), ctx->sample_fmt, rate, 0, nullptr);
    std::unique_ptr<SwrContext, SwrFree> swr(rawSwr);
    if (rc < 0 || !swr) {
        SPDLOG_WARN("PictogramGenerator: swr_alloc_set_opts2 failed: {}", rc);
        result.status = ResamplerFailed;
        return result;
    }
    rc = swr_init(swr.get());
    if (rc < 0) {
        SPDLOG_WARN("PictogramGenerator: swr_init failed: {}", rc);
        result.status = ResamplerFailed;
        return result;
    }

    PeakAccumulator acc(rate, channels, stream->time_base, swr.get(), ctx->sample_fmt);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!packet || !frame) {
        result.status = DecodeFailed;
        return result;
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex) {
            input->streams[i]->discard = AVDISCARD_ALL;
        }
    }

    bool failed = false;
    while (!failed) {
        rc = av_read_frame(input.get(), packet.get());
        if (rc == AVERROR_EOF) {
            break;
        }
        if (rc < 0) {
            SPDLOG_WARN("PictogramGenerator: av_read_frame failed: {}", rc);
            failed = true;
            break;
        }
        if (packet->stream_index != streamIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        rc = avcodec_send_packet(ctx.get(), packet.get());
        av_packet_unref(packet.get());
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            SPDLOG_WARN("PictogramGenerator: send_packet failed: {}", rc);
            failed = true;
            break;
        }
        while (true) {
            av_frame_unref(frame.get());
            rc = avcodec_receive_frame(ctx.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                break;
            }
            if (rc < 0) {
                SPDLOG_WARN("PictogramGenerator: receive_frame failed: {}", rc);
                failed = true;
                break;
            }
            if (!acc.addFrame(frame.get(), true)) {
                failed = true;
                break;
            }
        }
    }
    if (!failed) {
        // Errors while draining are not failures: what was decoded is kept.
        avcodec_send_packet(ctx.get(), nullptr);
        while (true) {
            av_frame_unref(frame.get());
            if (avcodec_receive_frame(ctx.get(), frame.get()) < 0) {
                break;
            }
            acc.addFrame(frame.get(), false);
        }
    }
    if (failed) {
        result.durationUs = acc.endUs();
        result.status = DecodeFailed;
        return result;
    }
    result.durationUs = acc.finish();
    const std::vector<std::int64_t>& peaks = acc.peaks();
    result.levels = pictogramLevelsFromPeaks(peaks);
    result.rawLevels.reserve(peaks.size());
    for (const std::int64_t peak : peaks) {
        result.rawLevels.push_back(static_cast<float>(peak) / 32767.0f);
    }
    return result;
}

} // namespace kx
