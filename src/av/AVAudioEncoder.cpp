#include "av/AVAudioEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

AVAudioEncoder::AVAudioEncoder()
    : m_frame(av_frame_alloc())
    , m_packet(av_packet_alloc())
{
}

AVAudioEncoder::~AVAudioEncoder()
{
    close();
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

int AVAudioEncoder::open()
{
    if (m_opened)
        return 0;
    const AVCodec* codec = nullptr;
    const char* displayName = "AAC";
    if (config.codec == Codec::Mp3) {
        displayName = "MP3";
        codec = avcodec_find_encoder_by_name("libmp3lame");
        if (!codec)
            codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
    } else {
        codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    }
    if (!codec) {
        SPDLOG_ERROR("AVAudioEncoder: {} encoder not found", displayName);
        return AVERROR_ENCODER_NOT_FOUND;
    }
    if (config.channels < 1 || config.channels > 8 || config.sampleRate < 1)
        return AVERROR(EINVAL);
    m_ctx = avcodec_alloc_context3(codec);
    if (!m_ctx)
        return AVERROR(ENOMEM);
    m_ctx->sample_rate = config.sampleRate;
    m_ctx->bit_rate = config.bitRate;
    m_ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&m_ctx->ch_layout, config.channels);
    m_ctx->time_base = AVRational { 1, config.sampleRate };
    m_ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int r = avcodec_open2(m_ctx, codec, nullptr); r < 0) {
        SPDLOG_ERROR("AVAudioEncoder: avcodec_open2 ({}) failed: {}", displayName, r);
        avcodec_free_context(&m_ctx);
        return r;
    }
    SPDLOG_INFO("AVAudioEncoder: opened {} {}Hz {}ch frameSize={} bitrate={}", displayName, m_ctx->sample_rate,
        m_ctx->ch_layout.nb_channels, m_ctx->frame_size, m_ctx->bit_rate);
    m_opened = true;
    return 0;
}

int AVAudioEncoder::encodePcm(std::int64_t pts, const std::int16_t* samples, int frames, const PacketCallback& callback)
{
    if (!m_opened || !samples || frames <= 0)
        return AVERROR(EINVAL);
    if (m_pending.empty() && m_nextPts == 0)
        m_nextPts = pts;
    const int c = m_ctx->ch_layout.nb_channels;
    m_pending.insert(m_pending.end(), samples, samples + static_cast<size_t>(c) * static_cast<size_t>(frames));
    const size_t n = static_cast<size_t>(std::max(1, m_ctx->frame_size));
    while (m_pending.size() / static_cast<size_t>(c) >= n) {
        if (const int r = encodeOneFrame(callback); r < 0)
            return r;
    }
    return 0;
}

int AVAudioEncoder::encodeOneFrame(const PacketCallback& callback)
{
    const int n = std::max(1, m_ctx->frame_size);
    const int c = m_ctx->ch_layout.nb_channels;
    av_frame_unref(m_frame);
    m_frame->nb_samples = n;
    m_frame->format = AV_SAMPLE_FMT_FLTP;
    m_frame->sample_rate = config.sampleRate;
    av_channel_layout_copy(&m_frame->ch_layout, &m_ctx->ch_layout);
    m_frame->pts = m_nextPts;
    if (const int r = av_frame_get_buffer(m_frame, 0); r < 0) {
        SPDLOG_ERROR("AVAudioEncoder: av_frame_get_buffer failed: {}", r);
        return r;
    }
    constexpr float kScale = 1.0f / 32768.0f;
    for (int k = 0; k < c; ++k) {
        auto* plane = reinterpret_cast<float*>(m_frame->extended_data[k]);
        for (int i = 0; i < n; ++i)
            plane[i] = static_cast<float>(m_pending[static_cast<size_t>(i) * c + k]) * kScale;
    }
    const int r = avcodec_send_frame(m_ctx, m_frame);
    if (r >= 0 || r == AVERROR(EAGAIN)) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(c) * n);
        m_nextPts += n;
        return drainPackets(callback);
    }
    SPDLOG_ERROR("AVAudioEncoder: send_frame failed: {}", r);
    return r;
}

int AVAudioEncoder::drainPackets(const PacketCallback& callback)
{
    for (;;) {
        const int r = avcodec_receive_packet(m_ctx, m_packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0) {
            SPDLOG_ERROR("AVAudioEncoder: receive_packet error: {}", r);
            return r;
        }
        if (callback)
            callback(m_packet);
        av_packet_unref(m_packet);
    }
}

int AVAudioEncoder::flush(const PacketCallback& callback)
{
    if (!m_opened)
        return 0;
    const size_t c = static_cast<size_t>(m_ctx->ch_layout.nb_channels);
    if (m_pending.size() >= c) {
        m_pending.resize(c * static_cast<size_t>(std::max(1, m_ctx->frame_size)), 0);
        if (const int r = encodeOneFrame(callback); r < 0)
            return r;
    } else {
        m_pending.clear();
    }
    const int r = avcodec_send_frame(m_ctx, nullptr);
    if (r >= 0 || r == AVERROR_EOF)
        return drainPackets(callback);
    SPDLOG_ERROR("AVAudioEncoder: flush send_frame failed: {}", r);
    return r;
}

void AVAudioEncoder::close()
{
    avcodec_free_context(&m_ctx);
    m_opened = false;
    m_pending.clear();
    m_nextPts = 0;
}

} // namespace kx
