#include "av/openh264/OpenH264Encoder.h"

#include "av/openh264/IntraRateControl.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include <wels/codec_api.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kx::av {
namespace {

// OpenH264's own trace lines go to our log; the library is chatty at info level.
void welsTrace(void*, int level, const char* message)
{
    std::string text(message ? message : "");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (level <= WELS_LOG_ERROR)
        SPDLOG_ERROR("OpenH264Encoder: {}", text);
    else if (level <= WELS_LOG_WARNING)
        SPDLOG_DEBUG("OpenH264Encoder: {}", text);
    else
        SPDLOG_TRACE("OpenH264Encoder: {}", text);
}

int sumNalBytes(const SLayerBSInfo& layer)
{
    int size = 0;
    for (int i = 0; i < layer.iNalCount; ++i)
        size += layer.pNalLengthInByte[i];
    return size;
}

} // namespace

OpenH264Encoder::OpenH264Encoder()
    : m_packet(av_packet_alloc())
{
}

OpenH264Encoder::~OpenH264Encoder()
{
    close();
    av_packet_free(&m_packet);
}

bool OpenH264Encoder::available()
{
    ISVCEncoder* probe = nullptr;
    if (WelsCreateSVCEncoder(&probe) != 0 || !probe)
        return false;
    WelsDestroySVCEncoder(probe);
    return true;
}

int OpenH264Encoder::open(const OpenH264Settings& s, AVCodecContext* ctx)
{
    close();
    if (!ctx || s.width < 2 || s.height < 2 || s.timeBaseNum <= 0 || s.timeBaseDen <= 0)
        return AVERROR(EINVAL);
    if (!m_packet)
        return AVERROR(ENOMEM);
    if (WelsCreateSVCEncoder(&m_encoder) != 0 || !m_encoder) {
        m_encoder = nullptr;
        SPDLOG_ERROR("OpenH264Encoder: WelsCreateSVCEncoder failed");
        return AVERROR_EXTERNAL;
    }
    int traceLevel = WELS_LOG_WARNING;
    m_encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &traceLevel);
    WelsTraceCallback callback = welsTrace;
    m_encoder->SetOption(ENCODER_OPTION_TRACE_CALLBACK, reinterpret_cast<void*>(&callback));

    const float frameRate = static_cast<float>(s.timeBaseDen) / static_cast<float>(s.timeBaseNum);
    const int threads = std::clamp(s.threads, 1, 16);
    const int slices = std::clamp(s.slices, 1, 16);

    // The same parameters FFmpeg's wrapper passes for its defaults (real-time camera usage,
    // quality rate control, constrained baseline, constant parameter-set ids, CAVLC), with the
    // caller's size, rate, bit rate, GOP, threads and slices.
    SEncParamExt p;
    std::memset(&p, 0, sizeof(p));
    m_encoder->GetDefaultParams(&p);
    p.iUsageType = CAMERA_VIDEO_REAL_TIME;
    p.iPicWidth = s.width;
    p.iPicHeight = s.height;
    p.iTargetBitrate = static_cast<int>(std::min<std::int64_t>(s.bitRate, INT32_MAX));
    p.iMaxBitrate
        = s.maxBitRate > 0 ? static_cast<int>(std::min<std::int64_t>(s.maxBitRate, INT32_MAX)) : UNSPECIFIED_BIT_RATE;
    p.iRCMode = RC_QUALITY_MODE;
    p.fMaxFrameRate = frameRate;
    p.iTemporalLayerNum = 1;
    p.iSpatialLayerNum = 1;
    p.bEnableDenoise = false;
    p.bEnableBackgroundDetection = true;
    p.bEnableAdaptiveQuant = true;
    p.bEnableFrameSkip = false;
    p.bEnableLongTermReference = false;
    p.iLtrMarkPeriod = 30;
    p.uiIntraPeriod = static_cast<unsigned>(s.gopSize > 0 ? s.gopSize : 12); // FFmpeg's default GOP
    p.iNumRefFrame = 1;
    p.eSpsPpsIdStrategy = CONSTANT_ID;
    p.bPrefixNalAddingCtrl = false;
    p.iEntropyCodingModeFlag = 0;
    p.uiMaxNalSize = 0;
    p.iMultipleThreadIdc = static_cast<unsigned short>(threads);

    SSpatialLayerConfig& layer = p.sSpatialLayers[0];
    layer.iVideoWidth = s.width;
    layer.iVideoHeight = s.height;
    layer.fFrameRate = frameRate;
    layer.iSpatialBitrate = p.iTargetBitrate;
    layer.iMaxSpatialBitrate = p.iMaxBitrate;
    layer.uiProfileIdc = PRO_BASELINE;
    if (slices > 1) {
        layer.sSliceArgument.uiSliceMode = SM_FIXEDSLCNUM_SLICE;
        layer.sSliceArgument.uiSliceNum = static_cast<unsigned>(slices);
    } else {
        layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
    }

    // A keyframe on every frame restarts the library's rate control at each picture, so that it
    // never holds the bit rate: a quantiser chosen per frame by our own control takes its place.
    if (p.uiIntraPeriod == 1 && s.bitRate > 0) {
        m_intraRate = std::make_unique<IntraRateControl>(s.bitRate, frameRate, s.width, s.height);
        p.iRCMode = RC_OFF_MODE;
        layer.iDLayerQp = m_intraRate->qp();
    }

    if (const int rc = m_encoder->InitializeExt(&p); rc != cmResultSuccess) {
        SPDLOG_ERROR("OpenH264Encoder: InitializeExt failed ({}) for {}x{}", rc, s.width, s.height);
        close();
        return AVERROR_EXTERNAL;
    }
    int videoFormat = videoFormatI420;
    m_encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &videoFormat);
    m_settings = s;
    if (m_intraRate)
        m_params = std::make_unique<SEncParamExt>(p);

    ctx->codec_type = AVMEDIA_TYPE_VIDEO;
    ctx->codec_id = AV_CODEC_ID_H264;
    ctx->width = s.width;
    ctx->height = s.height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational { s.timeBaseNum, s.timeBaseDen };
    ctx->framerate = AVRational { s.timeBaseDen, s.timeBaseNum };
    ctx->bit_rate = s.bitRate;
    ctx->gop_size = static_cast<int>(p.uiIntraPeriod);
    ctx->max_b_frames = 0;
    ctx->profile = FF_PROFILE_H264_CONSTRAINED_BASELINE;
    ctx->thread_count = threads;
    ctx->slices = slices;
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int r = buildExtradata(ctx); r < 0) {
        close();
        return r;
    }
    return 0;
}

int OpenH264Encoder::buildExtradata(AVCodecContext* ctx)
{
    SFrameBSInfo info;
    std::memset(&info, 0, sizeof(info));
    if (m_encoder->EncodeParameterSets(&info) != cmResultSuccess || info.iLayerNum < 1) {
        SPDLOG_ERROR("OpenH264Encoder: EncodeParameterSets failed");
        return AVERROR_EXTERNAL;
    }
    const int size = sumNalBytes(info.sLayerInfo[0]);
    av_freep(&ctx->extradata);
    ctx->extradata_size = 0;
    ctx->extradata = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!ctx->extradata)
        return AVERROR(ENOMEM);
    std::memcpy(ctx->extradata, info.sLayerInfo[0].pBsBuf, static_cast<size_t>(size));
    ctx->extradata_size = size;
    return 0;
}

int OpenH264Encoder::encode(const AVFrame* frame, const std::function<void(AVPacket*)>& sink)
{
    if (!m_encoder || !frame || frame->format != AV_PIX_FMT_YUV420P || frame->width != m_settings.width
        || frame->height != m_settings.height)
        return AVERROR(EINVAL);

    SSourcePicture pic;
    std::memset(&pic, 0, sizeof(pic));
    pic.iColorFormat = videoFormatI420;
    pic.iPicWidth = frame->width;
    pic.iPicHeight = frame->height;
    for (int i = 0; i < 3; ++i) {
        pic.iStride[i] = frame->linesize[i];
        pic.pData[i] = frame->data[i];
    }
    // The library reads both chroma planes with the U plane's stride: planes whose strides differ
    // are handed over as one packed copy with a common stride.
    std::vector<std::uint8_t> chroma;
    if (frame->linesize[1] != frame->linesize[2]) {
        const int cw = (frame->width + 1) / 2;
        const int ch = (frame->height + 1) / 2;
        const auto planeBytes = static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch);
        chroma.resize(2 * planeBytes);
        for (int p = 0; p < 2; ++p) {
            std::uint8_t* dst = chroma.data() + static_cast<std::size_t>(p) * planeBytes;
            for (int row = 0; row < ch; ++row)
                std::memcpy(dst + static_cast<std::size_t>(row) * static_cast<std::size_t>(cw),
                    frame->data[1 + p] + static_cast<std::ptrdiff_t>(row) * frame->linesize[1 + p],
                    static_cast<std::size_t>(cw));
            pic.iStride[1 + p] = cw;
            pic.pData[1 + p] = dst;
        }
    }
    pic.uiTimeStamp = av_rescale_q(
        frame->pts, AVRational { m_settings.timeBaseNum, m_settings.timeBaseDen }, AVRational { 1, 1000 });

    SFrameBSInfo info;
    std::memset(&info, 0, sizeof(info));
    if (const int rc = m_encoder->EncodeFrame(&pic, &info); rc != cmResultSuccess) {
        SPDLOG_ERROR("OpenH264Encoder: EncodeFrame failed ({})", rc);
        return AVERROR_EXTERNAL;
    }
    if (info.eFrameType == videoFrameTypeSkip || info.iLayerNum < 1)
        return 0;
    steerIntraRate(info.iFrameSizeInBytes);

    // The parameter sets travel in the extradata: IDR frames come with them as their first
    // layer, which is left out like FFmpeg's wrapper does with a global header.
    const int firstLayer = info.iLayerNum - 1;
    int size = 0;
    for (int l = firstLayer; l < info.iLayerNum; ++l)
        size += sumNalBytes(info.sLayerInfo[l]);
    if (size <= 0)
        return 0;
    if (const int r = av_new_packet(m_packet, size); r < 0)
        return r;
    int offset = 0;
    for (int l = firstLayer; l < info.iLayerNum; ++l) {
        const int bytes = sumNalBytes(info.sLayerInfo[l]);
        std::memcpy(m_packet->data + offset, info.sLayerInfo[l].pBsBuf, static_cast<size_t>(bytes));
        offset += bytes;
    }
    m_packet->pts = frame->pts;
    m_packet->dts = frame->pts;
    m_packet->duration = 1;
    if (info.eFrameType == videoFrameTypeIDR)
        m_packet->flags |= AV_PKT_FLAG_KEY;
    if (sink)
        sink(m_packet);
    av_packet_unref(m_packet);
    return 0;
}

void OpenH264Encoder::steerIntraRate(int frameBytes)
{
    if (!m_intraRate || !m_params || !m_intraRate->frameEncoded(frameBytes))
        return;
    m_params->sSpatialLayers[0].iDLayerQp = m_intraRate->qp();
    if (const int rc = m_encoder->SetOption(ENCODER_OPTION_SVC_ENCODE_PARAM_EXT, m_params.get()); rc != cmResultSuccess)
        SPDLOG_WARN("OpenH264Encoder: setting quantiser {} failed ({})", m_intraRate->qp(), rc);
}

void OpenH264Encoder::close()
{
    if (m_encoder) {
        m_encoder->Uninitialize();
        WelsDestroySVCEncoder(m_encoder);
        m_encoder = nullptr;
    }
    m_intraRate.reset();
    m_params.reset();
}

} // namespace kx::av
