#include "av/decoder/AVDecoder.h"

#include "av/HwDevicePool.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace kx {

namespace {

std::string errorText(int rc)
{
    char buf[64] = {};
    av_strerror(rc, buf, sizeof(buf));
    return buf;
}

// Replaces the context's extradata with `bytes` plus FFmpeg's zeroed padding. When the
// allocation fails the extradata stays empty.
void setCodecExtradata(AVCodecContext* ctx, const std::vector<std::uint8_t>& bytes)
{
    av_freep(&ctx->extradata);
    ctx->extradata_size = 0;
    auto* data = static_cast<std::uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!data)
        return;
    std::memcpy(data, bytes.data(), bytes.size());
    ctx->extradata = data;
    ctx->extradata_size = static_cast<int>(bytes.size());
}

// A new packet holding `bytes` with the source's timing and flags (nothing else is copied).
AVPacket* copyPacketWithTiming(const AVPacket* src, const std::vector<std::uint8_t>& bytes)
{
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return nullptr;
    if (av_new_packet(pkt, static_cast<int>(bytes.size())) < 0) {
        av_packet_free(&pkt);
        return nullptr;
    }
    std::memcpy(pkt->data, bytes.data(), bytes.size());
    pkt->pts = src->pts;
    pkt->dts = src->dts;
    pkt->duration = src->duration;
    pkt->flags = src->flags;
    return pkt;
}

// Receives every ready frame of `ctx` into `queue`; returns the first non-zero result.
int drainInto(AVCodecContext* ctx, std::deque<AVFrame*>& queue, bool& eof)
{
    for (;;) {
        AVFrame* f = av_frame_alloc();
        if (!f)
            return AVERROR(ENOMEM);
        const int rc = avcodec_receive_frame(ctx, f);
        if (rc != 0) {
            av_frame_free(&f);
            if (rc == AVERROR_EOF)
                eof = true;
            return rc;
        }
        queue.push_back(f);
    }
}

bool decoderHasDeviceConfig(const AVCodec* codec, AVHWDeviceType type)
{
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* cfg = avcodec_get_hw_config(codec, i);
        if (!cfg)
            return false;
        if ((cfg->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) && cfg->device_type == type)
            return true;
    }
}

} // namespace

AVPixelFormat hwPixelFormatFor(HwMode mode)
{
    switch (mode) {
    case HwMode::D3D11VA:
        return AV_PIX_FMT_D3D11;
    case HwMode::DXVA2:
        return AV_PIX_FMT_DXVA2_VLD;
    case HwMode::NVDEC:
        return AV_PIX_FMT_CUDA;
    case HwMode::QSV:
        return AV_PIX_FMT_QSV;
    default:
        return AV_PIX_FMT_NONE;
    }
}

const char* qsvDecoderNameFor(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_MPEG2VIDEO:
        return "mpeg2_qsv";
    case AV_CODEC_ID_MJPEG:
        return "mjpeg_qsv";
    case AV_CODEC_ID_H264:
        return "h264_qsv";
    case AV_CODEC_ID_VC1:
        return "vc1_qsv";
    case AV_CODEC_ID_VP8:
        return "vp8_qsv";
    case AV_CODEC_ID_VP9:
        return "vp9_qsv";
    case AV_CODEC_ID_HEVC:
        return "hevc_qsv";
    case AV_CODEC_ID_VVC:
        return "vvc_qsv";
    case AV_CODEC_ID_AV1:
        return "av1_qsv";
    default:
        return nullptr;
    }
}

AVDecoder::AVDecoder(const AVCodecParameters* params)
    : params_(params)
{
}

AVDecoder::~AVDecoder()
{
    closeAlphaLayer();
    closeCodec();
}

const char* AVDecoder::codecName() const
{
    return params_ ? avcodec_get_name(params_->codec_id) : "?";
}

void AVDecoder::closeCodec()
{
    avcodec_free_context(&codecCtx_);
    av_buffer_unref(&hwDeviceRef_);
}

void AVDecoder::clearQueuedFrames()
{
    for (AVFrame* f : baseFrames_)
        av_frame_free(&f);
    for (AVFrame* f : alphaFrames_)
        av_frame_free(&f);
    baseFrames_.clear();
    alphaFrames_.clear();
}

void AVDecoder::closeAlphaLayer()
{
    clearQueuedFrames();
    avcodec_free_context(&alphaCtx_);
    baseConfig_.clear();
    alphaConfig_.clear();
    baseEof_ = false;
    alphaEof_ = false;
}

namespace {

// Whether any hardware mode could decode the codec in this FFmpeg build at all: a device
// configuration of the software decoder for D3D11VA, DXVA2 or CUDA, or a QSV decoder. When none
// can, the decoder opens in software without consulting the adapter routing (whose first use
// enumerates the adapters).
bool codecMayDecodeInHardware(AVCodecID codecId)
{
    if (const char* qsv = qsvDecoderNameFor(codecId); qsv && avcodec_find_decoder_by_name(qsv))
        return true;
    const AVCodec* decoder = avcodec_find_decoder(codecId);
    if (!decoder)
        return true; // let the regular path report it
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* cfg = avcodec_get_hw_config(decoder, i);
        if (!cfg)
            return false;
        if (!(cfg->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX))
            continue;
        for (const HwMode m : { HwMode::D3D11VA, HwMode::DXVA2, HwMode::NVDEC }) {
            if (cfg->device_type == hwDeviceTypeFor(m))
                return true;
        }
    }
}

} // namespace

int AVDecoder::open()
{
    if (!params_)
        return AVERROR(EINVAL);

    if (params_->codec_type != AVMEDIA_TYPE_VIDEO) {
        const int rc = openWithMode(HwMode::Software);
        if (rc < 0)
            return rc;
        SPDLOG_DEBUG("AVDecoder: opened {} stream as Software (non-video)", codecName());
        return 0;
    }

    if (params_->codec_id == AV_CODEC_ID_HEVC
        && hvccDeclaresMultipleLayers(params_->extradata, params_->extradata ? params_->extradata_size : 0)) {
        if (openHevcAlphaPair() == 0) {
            SPDLOG_INFO("AVDecoder: HEVC alpha layer detected, opened as a Software base+alpha pair");
            return 0;
        }
        const int rc = openWithMode(HwMode::Software);
        if (rc < 0)
            return rc;
        SPDLOG_WARN(
            "AVDecoder: HEVC alpha layer detected but the split failed; opened the two-layer stream as Software");
        return 0;
    }

    if (forceSoftware_) {
        const int rc = openWithMode(HwMode::Software);
        if (rc < 0)
            return rc;
        SPDLOG_INFO("AVDecoder: forced Software for codec {} (per-instance setForceSoftware override)", codecName());
        return 0;
    }

    if (hwModeOverride_.empty() && !codecMayDecodeInHardware(params_->codec_id)) {
        remainingCandidates_.clear();
        const int rc = openWithMode(HwMode::Software);
        if (rc == 0)
            SPDLOG_INFO("AVDecoder: opened codec {} with mode Software", codecName());
        else
            SPDLOG_ERROR("AVDecoder: all backends including Software failed for codec {} (sw rc={})", codecName(), rc);
        return rc;
    }

    HwModeList candidates = hwModeOverride_.empty() ? hwPriorityList() : hwModeOverride_;
    candidates = filterModesForSourceFormat(candidates, params_->format, params_->codec_id);
    candidates = preferD3D11VAForHevc(candidates, params_->codec_id);
    candidates = dropModesWithoutHwConfig(candidates, params_->codec_id);

    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const HwMode m = candidates[i];
        const int rc = openWithMode(m);
        if (rc == 0) {
            SPDLOG_INFO("AVDecoder: opened codec {} with HW mode {}", codecName(), hwModeName(m));
            remainingCandidates_.assign(candidates.begin() + static_cast<std::ptrdiff_t>(i) + 1, candidates.end());
            return 0;
        }
        SPDLOG_INFO("AVDecoder: HW backend {} failed for codec {} (rc={} '{}'); trying next candidate", hwModeName(m),
            codecName(), rc, errorText(rc));
    }

    remainingCandidates_.clear();
    const int rc = openWithMode(HwMode::Software);
    if (rc == 0)
        SPDLOG_INFO("AVDecoder: opened codec {} with mode Software", codecName());
    else
        SPDLOG_ERROR("AVDecoder: all backends including Software failed for codec {} (sw rc={})", codecName(), rc);
    return rc;
}

int AVDecoder::openWithMode(HwMode mode)
{
    if (!params_)
        return AVERROR(EINVAL);
    closeCodec(); // callers reopen only after closing; never leak a context left behind

    const AVCodec* codec = nullptr;
    if (mode == HwMode::QSV) {
        const char* name = qsvDecoderNameFor(params_->codec_id);
        if (!name) {
            SPDLOG_DEBUG("AVDecoder: no QSV decoder mapping for codec {}; skipping", codecName());
            return AVERROR_DECODER_NOT_FOUND;
        }
        codec = avcodec_find_decoder_by_name(name);
        if (!codec) {
            SPDLOG_DEBUG("AVDecoder: '{}' not in this ffmpeg build; QSV unavailable for codec {}", name, codecName());
            return AVERROR_DECODER_NOT_FOUND;
        }
    } else {
        codec = avcodec_find_decoder(params_->codec_id);
        if (!codec)
            return AVERROR_DECODER_NOT_FOUND;
        if (mode == HwMode::D3D11VA || mode == HwMode::DXVA2 || mode == HwMode::NVDEC) {
            if (!decoderHasDeviceConfig(codec, hwDeviceTypeFor(mode))) {
                SPDLOG_DEBUG(
                    "AVDecoder: decoder '{}' (codec {}) does not advertise a {} hwaccel config; skipping mode {}",
                    codec->name, codecName(), hwModeName(mode), hwModeName(mode));
                return AVERROR_DECODER_NOT_FOUND;
            }
        }
    }

    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return AVERROR(ENOMEM);
    if (const int rc = avcodec_parameters_to_context(ctx, params_); rc < 0) {
        avcodec_free_context(&ctx);
        return rc;
    }
    if (!baseConfig_.empty())
        setCodecExtradata(ctx, baseConfig_);

    const bool hardware = mode != HwMode::Software;
    ctx->thread_count = hardware ? 1 : threadCount_;
    mode_ = mode;
    ctx->opaque = this;

    if (hardware) {
        AVBufferRef* device = av::sharedDevice(hwDeviceTypeFor(mode));
        if (!device) {
            avcodec_free_context(&ctx);
            return AVERROR(ENODEV);
        }
        hwDeviceRef_ = av_buffer_ref(device);
        ctx->hw_device_ctx = av_buffer_ref(device);
        if (!hwDeviceRef_ || !ctx->hw_device_ctx) {
            av_buffer_unref(&hwDeviceRef_);
            avcodec_free_context(&ctx);
            return AVERROR(ENOMEM);
        }
        ctx->get_format = &AVDecoder::selectHwFormat;
    }

    if (const int rc = avcodec_open2(ctx, codec, nullptr); rc < 0) {
        av_buffer_unref(&hwDeviceRef_);
        avcodec_free_context(&ctx);
        return rc;
    }
    codecCtx_ = ctx;
    fedSinceOpen_ = false;
    return 0;
}

enum AVPixelFormat AVDecoder::selectHwFormat(AVCodecContext* ctx, const enum AVPixelFormat* offered)
{
    auto* self = ctx ? static_cast<AVDecoder*>(ctx->opaque) : nullptr;
    if (!self)
        return AV_PIX_FMT_NONE;
    const AVPixelFormat wanted = hwPixelFormatFor(self->mode_);
    for (const AVPixelFormat* p = offered; p && *p != AV_PIX_FMT_NONE; ++p) {
        if (*p == wanted)
            return wanted;
    }
    const char* wantedName = av_get_pix_fmt_name(wanted);
    SPDLOG_INFO("AVDecoder: HW pix fmt {} not offered by decoder for codec {}; emitting sw frames for this call, "
                "consumer will retry the next HW candidate",
        wantedName ? wantedName : "?", self->codecName());
    self->hwFormatRejected_ = true;
    return ctx->sw_pix_fmt;
}

int AVDecoder::retryNextHwCandidate()
{
    hwFormatRejected_ = false;
    if (mode_ == HwMode::Software)
        return 0;
    const HwMode entryMode = mode_;
    closeCodec();

    while (!remainingCandidates_.empty()) {
        if (retryCount_ >= kMaxHwRetries) {
            SPDLOG_INFO("AVDecoder: HW retry budget ({}) exhausted for codec {}; settling on Software", kMaxHwRetries,
                codecName());
            break;
        }
        const HwMode next = remainingCandidates_.front();
        remainingCandidates_.erase(remainingCandidates_.begin());
        ++retryCount_;
        const int rc = openWithMode(next);
        if (rc == 0) {
            SPDLOG_INFO("AVDecoder: HW mode {} rejected the source for codec {}; reopened on next candidate {}",
                hwModeName(entryMode), codecName(), hwModeName(next));
            return 0;
        }
        SPDLOG_INFO("AVDecoder: HW backend {} failed for codec {} (rc={} '{}'); trying next candidate",
            hwModeName(next), codecName(), rc, errorText(rc));
    }

    SPDLOG_INFO("AVDecoder: HW mode {} rejected the source for codec {} and no HW candidate remains; switching to "
                "Software",
        hwModeName(entryMode), codecName());
    return openWithMode(HwMode::Software);
}

int AVDecoder::fallbackToSoftware()
{
    if (mode_ == HwMode::Software)
        return 0;
    SPDLOG_INFO("AVDecoder: per-frame HW failure on codec {}; switching to sticky Software mode", codecName());
    closeCodec();
    return openWithMode(HwMode::Software);
}

void AVDecoder::flush()
{
    if (codecCtx_)
        avcodec_flush_buffers(codecCtx_);
    if (alphaCtx_)
        avcodec_flush_buffers(alphaCtx_);
    clearQueuedFrames();
    baseEof_ = false;
    alphaEof_ = false;
}

int AVDecoder::flushForSeek()
{
    if (mode_ != HwMode::QSV) {
        flush();
        return 0;
    }
    if (!fedSinceOpen_)
        return 0;
    const auto started = std::chrono::steady_clock::now();
    closeCodec();
    const int rc = openWithMode(HwMode::QSV);
    if (rc < 0) {
        SPDLOG_WARN("AVDecoder: QSV rebuild for seek failed for codec {} (rc={} '{}'); trying next backend",
            codecName(), rc, errorText(rc));
        return retryNextHwCandidate();
    }
    const auto ms
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    SPDLOG_DEBUG("AVDecoder: QSV decoder rebuilt for seek in {} ms", ms);
    return 0;
}

int AVDecoder::decode(const AVPacket* packet, const std::function<int(AVFrame*)>& onFrame)
{
    const int sent = sendPacket(packet);
    if (sent < 0)
        return sent;
    fedSinceOpen_ = true;
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return AVERROR(ENOMEM);
    int result = 0;
    for (;;) {
        const int rc = receiveFrame(frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            result = rc;
            break;
        }
        const int cb = onFrame ? onFrame(frame) : 0;
        av_frame_unref(frame);
        if (cb < 0) {
            result = cb;
            break;
        }
    }
    av_frame_free(&frame);
    return result;
}

int AVDecoder::sendPacket(const AVPacket* packet)
{
    if (!codecCtx_)
        return AVERROR(EINVAL);
    if (!alphaCtx_)
        return avcodec_send_packet(codecCtx_, packet);
    return sendAlphaPair(packet);
}

int AVDecoder::sendAlphaPair(const AVPacket* packet)
{
    if (!packet) {
        const int rc = avcodec_send_packet(codecCtx_, nullptr);
        avcodec_send_packet(alphaCtx_, nullptr);
        return rc;
    }
    std::vector<std::uint8_t> baseBytes;
    std::vector<std::uint8_t> alphaBytes;
    if (!splitHevcAlphaPacket(packet->data, packet->data ? static_cast<std::size_t>(packet->size) : 0, nalLengthSize_,
            baseBytes, alphaBytes)) {
        SPDLOG_WARN("AVDecoder: HEVC alpha packet could not be split into layers (size={})", packet->size);
        return AVERROR_INVALIDDATA;
    }
    AVPacket* basePkt = copyPacketWithTiming(packet, baseBytes);
    if (!basePkt)
        return AVERROR(ENOMEM);
    const int rc = avcodec_send_packet(codecCtx_, basePkt);
    av_packet_free(&basePkt);
    if (rc == 0 && !alphaBytes.empty()) {
        if (AVPacket* alphaPkt = copyPacketWithTiming(packet, alphaBytes)) {
            const int arc = avcodec_send_packet(alphaCtx_, alphaPkt);
            av_packet_free(&alphaPkt);
            if (arc != 0 && arc != AVERROR(EAGAIN) && !alphaSendFailureLogged_) {
                alphaSendFailureLogged_ = true;
                SPDLOG_WARN("AVDecoder: alpha layer send_packet failed rc={}; frames may lose alpha", arc);
            }
        }
    }
    return rc;
}

int AVDecoder::receiveFrame(AVFrame* frame)
{
    if (!codecCtx_ || !frame)
        return AVERROR(EINVAL);
    if (!alphaCtx_)
        return avcodec_receive_frame(codecCtx_, frame);
    return receiveAlphaPair(frame);
}

int AVDecoder::receiveAlphaPair(AVFrame* frame)
{
    const int baseRc = drainInto(codecCtx_, baseFrames_, baseEof_);
    if (baseRc != AVERROR(EAGAIN) && baseRc != AVERROR_EOF)
        return baseRc;
    drainInto(alphaCtx_, alphaFrames_, alphaEof_);

    if (baseFrames_.empty())
        return baseEof_ ? AVERROR_EOF : AVERROR(EAGAIN);
    if (alphaFrames_.empty() && !alphaEof_ && baseFrames_.size() <= kMaxQueuedBaseFrames)
        return AVERROR(EAGAIN);

    AVFrame* base = baseFrames_.front();
    baseFrames_.pop_front();
    while (!alphaFrames_.empty() && alphaFrames_.front()->pts < base->pts) {
        AVFrame* stale = alphaFrames_.front();
        alphaFrames_.pop_front();
        av_frame_free(&stale);
    }
    AVFrame* match = nullptr;
    if (!alphaFrames_.empty() && alphaFrames_.front()->pts == base->pts) {
        match = alphaFrames_.front();
        alphaFrames_.pop_front();
    }

    av_frame_unref(frame);
    av_frame_move_ref(frame, base);
    av_frame_free(&base);

    if (match && match->width == frame->width && match->height == frame->height && match->buf[0]
        && (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVA420P)) {
        if (AVBufferRef* alphaBuf = av_buffer_ref(match->buf[0])) {
            av_buffer_unref(&frame->buf[3]);
            frame->buf[3] = alphaBuf;
            frame->data[3] = match->data[0];
            frame->linesize[3] = match->linesize[0];
            frame->format = AV_PIX_FMT_YUVA420P;
        }
    }
    av_frame_free(&match);
    return 0;
}

int AVDecoder::openHevcAlphaPair()
{
    auto split = splitHevcAlphaConfig(params_->extradata, params_->extradata ? params_->extradata_size : 0);
    if (!split)
        return AVERROR_INVALIDDATA;
    baseConfig_ = std::move(split->baseConfig);
    alphaConfig_ = std::move(split->alphaConfig);
    nalLengthSize_ = split->nalLengthSize;

    if (const int rc = openWithMode(HwMode::Software); rc < 0) {
        baseConfig_.clear();
        alphaConfig_.clear();
        return rc;
    }

    int rc = AVERROR_DECODER_NOT_FOUND;
    if (const AVCodec* hevc = avcodec_find_decoder(AV_CODEC_ID_HEVC)) {
        alphaCtx_ = avcodec_alloc_context3(hevc);
        rc = alphaCtx_ ? avcodec_parameters_to_context(alphaCtx_, params_) : AVERROR(ENOMEM);
        if (rc >= 0) {
            setCodecExtradata(alphaCtx_, alphaConfig_);
            alphaCtx_->thread_count = threadCount_;
            rc = avcodec_open2(alphaCtx_, hevc, nullptr);
        }
    }
    if (rc >= 0)
        return 0;
    closeAlphaLayer();
    closeCodec();
    return rc < 0 ? rc : AVERROR(EINVAL);
}

} // namespace kx
