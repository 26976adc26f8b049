#include "av/AVVideoEncoder.h"

#include "av/HwDevicePool.h"
#include "av/openh264/OpenH264Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>

namespace kx {
namespace {

constexpr const char* kSoftwareEncoder = "libopenh264";

bool isHardwareEncoder(const std::string& name)
{
    return name == "h264_nvenc" || name == "h264_amf" || name == "h264_mf" || name == "h264_qsv";
}

std::string errorText(int r)
{
    char buf[128] = {};
    av_strerror(r, buf, sizeof(buf));
    return buf;
}

const char* pixFmtName(int fmt)
{
    const char* n = av_get_pix_fmt_name(static_cast<AVPixelFormat>(fmt));
    return n ? n : "?";
}

void copyPlane(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int rowBytes, int rows)
{
    if (dstStride == srcStride) {
        std::memcpy(dst, src, static_cast<size_t>(rows) * static_cast<size_t>(srcStride));
        return;
    }
    for (int r = 0; r < rows; ++r)
        std::memcpy(dst + static_cast<ptrdiff_t>(r) * dstStride, src + static_cast<ptrdiff_t>(r) * srcStride,
            static_cast<size_t>(rowBytes));
}

} // namespace

AVVideoEncoder::AVVideoEncoder()
    : m_frame(av_frame_alloc())
    , m_packet(av_packet_alloc())
{
}

AVVideoEncoder::~AVVideoEncoder()
{
    close();
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    av_buffer_unref(&m_hwFrames);
}

std::vector<std::string> AVVideoEncoder::buildChain(const std::vector<std::string>& candidates)
{
    std::vector<std::string> chain;
    for (const auto& name : candidates) {
        if (name.empty() || std::find(chain.begin(), chain.end(), name) != chain.end())
            continue;
        chain.push_back(name);
    }
    if (std::find(chain.begin(), chain.end(), kSoftwareEncoder) == chain.end())
        chain.emplace_back(kSoftwareEncoder);
    return chain;
}

int AVVideoEncoder::hardwareGopForAllKeyframes(int frameRateNum, int frameRateDen)
{
    // An all-keyframe request becomes a one-second GOP on hardware; the software encoder keeps GOP 1.
    return std::max(1, frameRateDen > 0 ? frameRateNum / frameRateDen : 30);
}

int AVVideoEncoder::open(const std::vector<std::string>& candidates)
{
    if (m_opened)
        return 0;
    int r = AVERROR_ENCODER_NOT_FOUND;
    for (const auto& name : buildChain(candidates)) {
        r = tryOpenCodec(name);
        if (r == 0)
            return 0;
        if (config.nv12Input && (name == "h264_nvenc" || name == "h264_amf" || name == "h264_mf")) {
            SPDLOG_WARN("AVVideoEncoder: '{}' open with NV12 input failed ({}), retrying with YUV420P", name, r);
            const Config saved = config;
            config.nv12Input = false;
            r = tryOpenCodec(name);
            config = saved;
            if (r == 0)
                return 0;
        }
        const std::string text = errorText(r);
        if (name == kSoftwareEncoder) {
            SPDLOG_ERROR("AVVideoEncoder: sw fallback '{}' open failed ({}: {})", name, r, text);
        } else {
            SPDLOG_WARN("AVVideoEncoder: '{}' open failed ({}: {}), trying next candidate", name, r, text);
            if (name == "h264_mf")
                SPDLOG_WARN("AVVideoEncoder: h264_mf (Media Foundation) failed -- driver or GPU resource issue; next "
                            "candidate may be software-only which competes with CPU");
        }
    }
    SPDLOG_ERROR("AVVideoEncoder: every codec in the fallback chain failed; last error: {}", r);
    return r;
}

int AVVideoEncoder::tryOpenCodec(const std::string& name)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec) {
        // Builds of FFmpeg without the OpenH264 wrapper (Debian's) still get the same software
        // encoder, driven through the library directly.
        if (name == kSoftwareEncoder && av::OpenH264Encoder::available())
            return openWithOpenH264();
        return AVERROR_ENCODER_NOT_FOUND;
    }
    m_ctx = avcodec_alloc_context3(codec);
    if (!m_ctx)
        return AVERROR(ENOMEM);
    m_ctx->width = config.width;
    m_ctx->height = config.height;
    m_ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    m_ctx->bit_rate = config.bitRate;
    if ((name == "h264_nvenc" || name == "h264_amf" || name == "h264_qsv") && config.constrainPeak
        && config.bitRate > 0) {
        m_ctx->rc_max_rate = config.bitRate;
        m_ctx->rc_buffer_size = static_cast<int>(2 * config.bitRate);
    }
    if (m_hwFrames && m_hwPixFmt != -1 && (name == "h264_nvenc" || name == "h264_qsv")) {
        m_ctx->pix_fmt = static_cast<AVPixelFormat>(m_hwPixFmt);
        m_ctx->hw_frames_ctx = av_buffer_ref(m_hwFrames);
    }
    if (config.timeBaseNum > 0 && config.timeBaseDen > 0) {
        m_ctx->time_base = AVRational { config.timeBaseNum, config.timeBaseDen };
        m_ctx->framerate = AVRational { config.timeBaseDen, config.timeBaseNum };
    } else {
        m_ctx->time_base = AVRational { 1, config.fps };
        m_ctx->framerate = AVRational { config.fps, 1 };
    }
    if (config.gopSize > 0)
        m_ctx->gop_size = config.gopSize;
    m_ctx->max_b_frames = config.maxBFrames;
    m_ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    if (const int r = configureCodec(name); r < 0) {
        freeContext();
        return r;
    }
    if (isHardwareEncoder(name) && config.gopSize == 1)
        m_ctx->gop_size = hardwareGopForAllKeyframes(m_ctx->framerate.num, m_ctx->framerate.den);

    AVDictionary* options = nullptr;
    if (name == "h264_nvenc") {
        av_dict_set(&options, "preset", "p4", 0);
        av_dict_set(&options, "tune", "hq", 0);
        av_dict_set(&options, "rc", config.constrainPeak ? "cbr" : "vbr", 0);
        av_dict_set(&options, "fps_mode", "passthrough", 0);
        av_dict_set(&options, "bf", "0", 0);
        av_dict_set(&options, "forced-idr", "1", 0);
    } else if (name == "h264_amf") {
        av_dict_set(&options, "usage", "transcoding", 0);
        av_dict_set(&options, "quality", "speed", 0);
        av_dict_set(&options, "rc", config.constrainPeak ? "cbr" : "vbr_peak", 0);
        av_dict_set(&options, "bf", "0", 0);
    } else if (name == "h264_mf") {
        av_dict_set(&options, "rate_control", config.constrainPeak ? "cbr" : "u_vbr", 0);
        av_dict_set(&options, "hw_encoding", config.constrainPeak ? "false" : "true", 0);
        if (!config.constrainPeak)
            av_dict_set(&options, "quality", "70", 0);
    } else if (name == "h264_qsv") {
        if (config.constrainPeak)
            av_dict_set(&options, "look_ahead", "0", 0);
    }

    SPDLOG_INFO("AVVideoEncoder: pre-open {} bit_rate={} rc_max_rate={} rc_buffer_size={} constrainPeak={}", name,
        m_ctx->bit_rate, m_ctx->rc_max_rate, m_ctx->rc_buffer_size, config.constrainPeak);
    const int r = avcodec_open2(m_ctx, codec, &options);
    av_dict_free(&options);
    if (r < 0) {
        freeContext();
        return r;
    }
    m_opened = true;
    m_codecName = codec->name;
    const int fps = m_ctx->framerate.den < 1 ? 0 : m_ctx->framerate.num / m_ctx->framerate.den;
    if (isHardwareEncoder(name)) {
        SPDLOG_INFO("AVVideoEncoder: opened {} {}x{}@{}fps bit_rate={} rc_max={} rc_buf={} zero_copy={} hw_pix={}",
            name, m_ctx->width, m_ctx->height, fps, m_ctx->bit_rate, m_ctx->rc_max_rate, m_ctx->rc_buffer_size,
            m_ctx->hw_frames_ctx != nullptr, pixFmtName(m_ctx->pix_fmt));
    } else {
        SPDLOG_INFO("AVVideoEncoder: opened {} {}x{}@{}fps {}bps threads={} slices={}", name, m_ctx->width,
            m_ctx->height, fps, m_ctx->bit_rate, m_ctx->thread_count, m_ctx->slices);
    }
    return 0;
}

int AVVideoEncoder::openWithOpenH264()
{
    m_ctx = avcodec_alloc_context3(nullptr);
    if (!m_ctx)
        return AVERROR(ENOMEM);
    av::OpenH264Settings s;
    s.width = config.width;
    s.height = config.height;
    if (config.timeBaseNum > 0 && config.timeBaseDen > 0) {
        s.timeBaseNum = config.timeBaseNum;
        s.timeBaseDen = config.timeBaseDen;
    } else {
        s.timeBaseNum = 1;
        s.timeBaseDen = config.fps;
    }
    s.bitRate = config.bitRate;
    s.gopSize = config.gopSize;
    const int n = std::clamp(av_cpu_count(), 1, 16);
    s.threads = n;
    s.slices = n;
    SPDLOG_INFO("AVVideoEncoder: pre-open {} bit_rate={} rc_max_rate={} rc_buffer_size={} constrainPeak={}",
        kSoftwareEncoder, s.bitRate, 0, 0, config.constrainPeak);
    auto encoder = std::make_unique<av::OpenH264Encoder>();
    if (const int r = encoder->open(s, m_ctx); r < 0) {
        freeContext();
        return r;
    }
    m_openh264 = std::move(encoder);
    m_opened = true;
    m_codecName = kSoftwareEncoder;
    SPDLOG_INFO(
        "AVVideoEncoder: this FFmpeg build has no '{}' encoder; using the OpenH264 library directly", kSoftwareEncoder);
    SPDLOG_INFO("AVVideoEncoder: opened {} {}x{}@{}fps {}bps threads={} slices={}", m_codecName, m_ctx->width,
        m_ctx->height, s.timeBaseDen / s.timeBaseNum, m_ctx->bit_rate, m_ctx->thread_count, m_ctx->slices);
    return 0;
}

int AVVideoEncoder::configureCodec(const std::string& name)
{
    if (name == kSoftwareEncoder) {
        const int n = std::clamp(av_cpu_count(), 1, 16);
        m_ctx->thread_count = n;
        m_ctx->slices = n;
    } else if (name == "h264_nvenc" || name == "h264_amf" || name == "h264_mf") {
        if (config.nv12Input && !m_ctx->hw_frames_ctx)
            m_ctx->pix_fmt = AV_PIX_FMT_NV12;
    } else if (name == "h264_qsv") {
        m_ctx->pix_fmt = AV_PIX_FMT_NV12;
        AVBufferRef* device = av::sharedDevice(AV_HWDEVICE_TYPE_QSV);
        if (!device) {
            SPDLOG_INFO("AVVideoEncoder: h264_qsv skipped -- no QSV device");
            return AVERROR_ENCODER_NOT_FOUND;
        }
        m_ctx->hw_device_ctx = av_buffer_ref(device);
    }
    return 0;
}

void AVVideoEncoder::setHwFramesContext(AVBufferRef* framesContext, int hwPixFmt)
{
    av_buffer_unref(&m_hwFrames);
    m_hwFrames = framesContext ? av_buffer_ref(framesContext) : nullptr;
    m_hwPixFmt = hwPixFmt;
}

bool AVVideoEncoder::acceptsNv12() const
{
    return m_opened && m_ctx && m_ctx->pix_fmt == AV_PIX_FMT_NV12;
}

int AVVideoEncoder::prepareFrame(int pixelFormat, std::int64_t pts)
{
    av_frame_unref(m_frame);
    m_frame->width = m_ctx->width;
    m_frame->height = m_ctx->height;
    m_frame->format = pixelFormat;
    m_frame->pts = pts;
    if (const int r = av_frame_get_buffer(m_frame, kFrameAlignment); r < 0) {
        SPDLOG_ERROR("AVVideoEncoder: av_frame_get_buffer({}) failed: {}", pixFmtName(pixelFormat), r);
        return r;
    }
    return 0;
}

int AVVideoEncoder::encodeYuv420(std::int64_t pts, const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
    int strideY, int strideU, int strideV, const PacketCallback& callback)
{
    if (!m_opened || !y || !u || !v)
        return AVERROR(EINVAL);
    if (m_openh264) {
        // The library reads the caller's planes directly: no frame buffer, no copy.
        av_frame_unref(m_frame);
        m_frame->width = m_ctx->width;
        m_frame->height = m_ctx->height;
        m_frame->format = AV_PIX_FMT_YUV420P;
        m_frame->pts = pts;
        m_frame->data[0] = const_cast<std::uint8_t*>(y);
        m_frame->data[1] = const_cast<std::uint8_t*>(u);
        m_frame->data[2] = const_cast<std::uint8_t*>(v);
        m_frame->linesize[0] = strideY;
        m_frame->linesize[1] = strideU;
        m_frame->linesize[2] = strideV;
        const int r = sendFrameAndDrain(callback);
        m_frame->data[0] = m_frame->data[1] = m_frame->data[2] = nullptr;
        return r;
    }
    const bool nv12 = m_ctx->pix_fmt == AV_PIX_FMT_NV12;
    if (const int r = prepareFrame(nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P, pts); r < 0)
        return r;
    const int w = m_ctx->width;
    const int h = m_ctx->height;
    copyPlane(m_frame->data[0], m_frame->linesize[0], y, strideY, w, h);
    if (nv12) {
        for (int i = 0; i < h / 2; ++i) {
            std::uint8_t* dst = m_frame->data[1] + static_cast<ptrdiff_t>(i) * m_frame->linesize[1];
            const std::uint8_t* us = u + static_cast<ptrdiff_t>(i) * strideU;
            const std::uint8_t* vs = v + static_cast<ptrdiff_t>(i) * strideV;
            for (int j = 0; j < w / 2; ++j) {
                dst[2 * j] = us[j];
                dst[2 * j + 1] = vs[j];
            }
        }
    } else {
        copyPlane(m_frame->data[1], m_frame->linesize[1], u, strideU, w / 2, h / 2);
        copyPlane(m_frame->data[2], m_frame->linesize[2], v, strideV, w / 2, h / 2);
    }
    return sendFrameAndDrain(callback);
}

int AVVideoEncoder::encodeNv12(std::int64_t pts, const std::uint8_t* data, const PacketCallback& callback)
{
    if (!data || !m_opened || m_ctx->pix_fmt != AV_PIX_FMT_NV12)
        return AVERROR(EINVAL);
    if (const int r = prepareFrame(AV_PIX_FMT_NV12, pts); r < 0)
        return r;
    const int w = m_ctx->width;
    const int h = m_ctx->height;
    copyPlane(m_frame->data[0], m_frame->linesize[0], data, w, w, h);
    copyPlane(m_frame->data[1], m_frame->linesize[1], data + static_cast<ptrdiff_t>(w) * h, w, w, h / 2);
    return sendFrameAndDrain(callback);
}

int AVVideoEncoder::encodeHwFrame(std::int64_t pts, AVFrame* frame, const PacketCallback& callback)
{
    if (!m_opened || !frame)
        return AVERROR(EINVAL);
    frame->pts = pts;
    // The OpenH264 library takes system-memory frames only.
    const int r = m_openh264 ? AVERROR(EINVAL) : avcodec_send_frame(m_ctx, frame);
    if (r >= 0 || r == AVERROR(EAGAIN))
        return drainPackets(callback);
    SPDLOG_ERROR("AVVideoEncoder: hw send_frame failed: {}", r);
    return r;
}

int AVVideoEncoder::sendFrameAndDrain(const PacketCallback& callback)
{
    if (m_openh264) {
        const int r = m_openh264->encode(m_frame, [&](AVPacket* p) { deliverPacket(p, callback); });
        if (r < 0)
            SPDLOG_ERROR("AVVideoEncoder: avcodec_send_frame failed: {}", r);
        return r;
    }
    const int r = avcodec_send_frame(m_ctx, m_frame);
    if (r >= 0 || r == AVERROR(EAGAIN))
        return drainPackets(callback);
    SPDLOG_ERROR("AVVideoEncoder: avcodec_send_frame failed: {}", r);
    return r;
}

void AVVideoEncoder::deliverPacket(AVPacket* packet, const PacketCallback& callback)
{
    const std::uint64_t raw = packet->buf ? packet->buf->size : 0;
    if (packet->buf && packet->size > 0 && raw >= static_cast<std::uint64_t>(packet->size) + kCompactionSlack) {
        AVBufferRef* tight = av_buffer_alloc(static_cast<size_t>(packet->size) + kPacketPadding);
        if (tight) {
            std::memcpy(tight->data, packet->data, static_cast<size_t>(packet->size));
            std::memset(tight->data + packet->size, 0, kPacketPadding);
            av_buffer_unref(&packet->buf);
            packet->buf = tight;
            packet->data = tight->data;
        } else {
            SPDLOG_WARN("AVVideoEncoder: packet buffer compaction failed (size={}, cap={})", packet->size, raw);
        }
    }
    ++m_packetCount;
    if (packet->buf && packet->buf->size < raw)
        ++m_compactedCount;
    m_maxRawPacketBytes = std::max(m_maxRawPacketBytes, raw);
    if (callback)
        callback(packet);
    av_packet_unref(packet);
}

int AVVideoEncoder::drainPackets(const PacketCallback& callback)
{
    for (;;) {
        const int r = avcodec_receive_packet(m_ctx, m_packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0) {
            SPDLOG_ERROR("AVVideoEncoder: receive_packet error: {}", r);
            return r;
        }
        deliverPacket(m_packet, callback);
    }
}

int AVVideoEncoder::flush(const PacketCallback& callback)
{
    if (!m_opened)
        return 0;
    if (m_openh264)
        return m_openh264->flush();
    const int r = avcodec_send_frame(m_ctx, nullptr);
    if (r >= 0 || r == AVERROR_EOF)
        return drainPackets(callback);
    SPDLOG_ERROR("AVVideoEncoder: flush send_frame failed: {}", r);
    return r;
}

void AVVideoEncoder::close()
{
    if (m_packetCount > 0)
        SPDLOG_INFO("AVVideoEncoder: {} packets, {} compacted, max raw packet buffer {}KB ({})", m_packetCount,
            m_compactedCount, m_maxRawPacketBytes / 1024, m_codecName);
    m_packetCount = 0;
    m_compactedCount = 0;
    m_maxRawPacketBytes = 0;
    freeContext();
    m_opened = false;
    m_codecName.clear();
}

void AVVideoEncoder::freeContext()
{
    m_openh264.reset();
    avcodec_free_context(&m_ctx);
}

} // namespace kx
