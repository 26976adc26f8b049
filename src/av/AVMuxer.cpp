#include "av/AVMuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <spdlog/spdlog.h>

#include <cstring>

namespace kx {

AVMuxer::~AVMuxer()
{
    if (m_ctx) {
        // Still open: close the file without a trailer; the caller removes incomplete output.
        if (m_opened && m_ctx->oformat && !(m_ctx->oformat->flags & AVFMT_NOFILE))
            avio_closep(&m_ctx->pb);
        avformat_free_context(m_ctx);
        m_ctx = nullptr;
    }
}

int AVMuxer::init(const std::string& path, const std::string& formatHint)
{
    m_path = path;
    const int r = avformat_alloc_output_context2(
        &m_ctx, nullptr, formatHint.empty() ? nullptr : formatHint.c_str(), path.c_str());
    if (r < 0 || !m_ctx) {
        SPDLOG_ERROR("AVMuxer: alloc_output_context2 failed for '{}' (formatHint='{}'): {}", path, formatHint, r);
        return r < 0 ? r : AVERROR(ENOMEM);
    }
    return 0;
}

int AVMuxer::addStream(const AVCodecContext* codecContext)
{
    if (!m_ctx || !codecContext)
        return AVERROR(EINVAL);
    AVStream* stream = avformat_new_stream(m_ctx, nullptr);
    if (!stream) {
        SPDLOG_ERROR("AVMuxer: avformat_new_stream returned null");
        return AVERROR(ENOMEM);
    }
    if (const int r = avcodec_parameters_from_context(stream->codecpar, codecContext); r < 0) {
        SPDLOG_ERROR("AVMuxer: parameters_from_context failed: {}", r);
        return r;
    }
    stream->time_base = codecContext->time_base;
    m_frameRates.resize(m_ctx->nb_streams, AVRational { 0, 0 });
    if (codecContext->codec_type == AVMEDIA_TYPE_VIDEO)
        m_frameRates[stream->index] = codecContext->framerate;
    return stream->index;
}

int AVMuxer::addCoverArt(const std::vector<std::uint8_t>& jpeg, int width, int height)
{
    if (!m_ctx || m_opened || jpeg.empty() || width < 1 || height < 1) {
        SPDLOG_ERROR(
            "AVMuxer: addCoverArt rejected (opened={}, bytes={}, {}x{})", m_opened, jpeg.size(), width, height);
        return AVERROR(EINVAL);
    }
    AVStream* stream = avformat_new_stream(m_ctx, nullptr);
    if (!stream) {
        SPDLOG_ERROR("AVMuxer: avformat_new_stream (cover art) returned null");
        return AVERROR(ENOMEM);
    }
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_MJPEG;
    stream->codecpar->width = width;
    stream->codecpar->height = height;
    stream->time_base = AVRational { 1, 1000 };
    stream->disposition = AV_DISPOSITION_ATTACHED_PIC;
    m_coverArt = jpeg;
    m_coverStreamIndex = static_cast<int>(m_ctx->nb_streams) - 1;
    m_frameRates.resize(m_ctx->nb_streams, AVRational { 0, 0 });
    return 0;
}

int AVMuxer::open()
{
    if (!m_ctx)
        return AVERROR(EINVAL);
    if (m_opened)
        return 0;
    const bool needsFile = !(m_ctx->oformat->flags & AVFMT_NOFILE);
    if (needsFile) {
        if (const int r = avio_open(&m_ctx->pb, m_path.c_str(), AVIO_FLAG_WRITE); r < 0) {
            SPDLOG_ERROR("AVMuxer: avio_open failed for '{}': {}", m_path, r);
            return r;
        }
    }
    if (const int r = avformat_write_header(m_ctx, nullptr); r < 0) {
        SPDLOG_ERROR("AVMuxer: avformat_write_header failed: {}", r);
        if (needsFile)
            avio_closep(&m_ctx->pb);
        return r;
    }
    m_opened = true;
    for (unsigned i = 0; i < m_ctx->nb_streams; ++i) {
        const AVStream* s = m_ctx->streams[i];
        SPDLOG_INFO("AVMuxer: stream[{}] codec={} time_base={}/{}", i, avcodec_get_name(s->codecpar->codec_id),
            s->time_base.num, s->time_base.den);
    }
    if (m_coverStreamIndex >= 0) {
        const int r = writeCoverPacket();
        if (r < 0)
            SPDLOG_WARN("AVMuxer: cover art packet write failed: {}", r);
        else
            SPDLOG_INFO("AVMuxer: cover art attached as stream[{}] (covr)", m_coverStreamIndex);
    }
    return 0;
}

int AVMuxer::writeCoverPacket()
{
    AVPacket* packet = av_packet_alloc();
    int r = packet ? av_new_packet(packet, static_cast<int>(m_coverArt.size())) : AVERROR(ENOMEM);
    if (r >= 0) {
        std::memcpy(packet->data, m_coverArt.data(), m_coverArt.size());
        packet->stream_index = m_coverStreamIndex;
        packet->flags |= AV_PKT_FLAG_KEY;
        packet->pts = 0;
        packet->dts = 0;
        r = av_interleaved_write_frame(m_ctx, packet);
    }
    av_packet_free(&packet);
    std::vector<std::uint8_t>().swap(m_coverArt);
    return r;
}

int AVMuxer::writePacket(AVPacket* packet)
{
    if (!m_opened || !packet)
        return AVERROR(EINVAL);
    const int index = packet->stream_index;
    if (packet->duration < 1 && index >= 0 && index < static_cast<int>(m_frameRates.size())) {
        const AVRational rate = m_frameRates[index];
        if (rate.num > 0 && rate.den > 0)
            packet->duration = av_rescale_q(1, AVRational { rate.den, rate.num }, m_ctx->streams[index]->time_base);
    }
    return av_interleaved_write_frame(m_ctx, packet);
}

AVRational AVMuxer::streamTimeBase(int index) const
{
    if (!m_ctx || index < 0 || index >= static_cast<int>(m_ctx->nb_streams))
        return AVRational { 0, 1 };
    return m_ctx->streams[index]->time_base;
}

int AVMuxer::close()
{
    if (!m_ctx || !m_opened)
        return 0;
    const int r = av_write_trailer(m_ctx);
    if (r < 0)
        SPDLOG_ERROR("AVMuxer: av_write_trailer failed: {}", r);
    if (!(m_ctx->oformat->flags & AVFMT_NOFILE))
        avio_closep(&m_ctx->pb);
    m_opened = false;
    return r;
}

} // namespace kx
