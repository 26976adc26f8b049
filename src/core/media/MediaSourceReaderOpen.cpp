#include "core/media/MediaSourceReaderImpl.h"

#include "av/StreamRotation.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <algorithm>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
}

namespace kx {

namespace {

constexpr AVRational kMicros { 1, 1000000 };
constexpr int kKeyframeProbeMaxPackets = 750;
constexpr std::size_t kKeyframeProbeMaxKeyframes = 5;
constexpr std::int64_t kAggressiveMaxGopUs = 2'000'000;

void rewindToHead(AVFormatContext* formatCtx, const char* what, const std::string& path)
{
    if (avformat_seek_file(formatCtx, -1, INT64_MIN, 0, INT64_MAX, 0) >= 0)
        return;
    SPDLOG_DEBUG("MediaSourceReader: {} re-seek to head failed for '{}'", what, path);
    // A stream without timestamps (a raw elementary stream) cannot seek by time, and the probe
    // just read it to its end: go back to its first byte so reads still find its frames.
    seekToFirstByte(formatCtx);
}

bool positiveRational(AVRational r)
{
    return r.num > 0 && r.den > 0;
}

} // namespace

int seekToFirstByte(AVFormatContext* formatCtx)
{
    if (!formatCtx || !formatCtx->iformat || (formatCtx->iformat->flags & AVFMT_NO_BYTE_SEEK))
        return AVERROR(ENOSYS);
    return avformat_seek_file(formatCtx, -1, INT64_MIN, 0, INT64_MAX, AVSEEK_FLAG_BYTE);
}

MediaSourceReader::Impl::Impl()
{
    pkt = av_packet_alloc();
    frame = av_frame_alloc();
}

MediaSourceReader::Impl::~Impl()
{
    close(false);
}

std::string MediaSourceReader::Impl::shortPath() const
{
    return stripBaseDirPrefix(path);
}

bool MediaSourceReader::Impl::videoTimeBaseValid() const
{
    const AVStream* st = videoSt();
    return st && positiveRational(st->time_base);
}

std::int64_t MediaSourceReader::Impl::videoTsToUs(std::int64_t ts) const
{
    return av_rescale_q(ts, videoSt()->time_base, kMicros);
}

std::int64_t MediaSourceReader::Impl::videoUsToTs(std::int64_t us) const
{
    return av_rescale_q(us, kMicros, videoSt()->time_base);
}

std::int64_t MediaSourceReader::Impl::frameTimeUs(const AVFrame* f) const
{
    const std::int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (ts == AV_NOPTS_VALUE || !videoTimeBaseValid())
        return 0;
    return videoTsToUs(ts);
}

media::DamagedDataTolerance::StreamParams MediaSourceReader::Impl::toleranceParams() const
{
    media::DamagedDataTolerance::StreamParams p;
    p.gopUs = gopUs;
    if (const AVStream* st = videoSt())
        p.timeBase = st->time_base;
    p.fps = info.fps;
    p.shortPath = shortPath();
    return p;
}

const char* MediaSourceReader::Impl::decodeModeName() const
{
    if (!decoder)
        return "none";
    switch (decoder->mode()) {
    case HwMode::Software:
        return "sw";
    case HwMode::D3D11VA:
        return "d3d11va";
    case HwMode::DXVA2:
        return "dxva2";
    case HwMode::NVDEC:
        return "nvdec";
    case HwMode::QSV:
        return "qsv";
    }
    return "?";
}

void MediaSourceReader::Impl::dropCachedAnswer()
{
    av_frame_free(&cachedFrame);
    cachedPtsUs = kUnsetUs;
    cachedTargetW = 0;
    cachedTargetH = 0;
}

void MediaSourceReader::Impl::freeVideo()
{
    freeScalers();
    decoder.reset();
    avcodec_parameters_free(&videoParams);
    av_frame_free(&hwTransferFrame);
    greenFrameCount = 0;
    cursorUs = kUnsetUs;
    awaitingKeyframe = false;
    headFramePtsUs = kUnsetUs;
    dropCachedAnswer();
    if (tolerance.errors() > 0) {
        SPDLOG_WARN("MediaSourceReader: '{}' closed after {} undecodable video packets ({} frames repeated)",
            shortPath(), tolerance.errors(), tolerance.repeated());
    }
    tolerance.resetForClose();
}

void MediaSourceReader::Impl::freeAudio()
{
    swr_free(&swr);
    swrConfig = SwrConfig {};
    avcodec_free_context(&audioCtx);
    pendingSamples.clear();
    audioCursorUs = 0;
    audioPositionValid = false;
    audioEofLogged = false;
}

void MediaSourceReader::Impl::close(bool reallocateScratch)
{
    freeVideo();
    freeAudio();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avformat_close_input(&formatCtx);
    info = Info {};
    videoStream = -1;
    audioStream = -1;
    keyframeIndexUs.clear();
    observedKeyframes.clear();
    recentPacketDts.clear();
    observedSeekEnabled = false;
    lastStats = ReadStats {};
    isOpen = false;
    path.clear();
    if (reallocateScratch) {
        pkt = av_packet_alloc();
        frame = av_frame_alloc();
    }
}

int MediaSourceReader::Impl::open(const std::string& utf8Path)
{
    if (isOpen)
        close(true);
    if (!pkt || !frame) {
        // A failed allocation at construction or close: try once more before giving up.
        if (!pkt)
            pkt = av_packet_alloc();
        if (!frame)
            frame = av_frame_alloc();
        if (!pkt || !frame)
            return AVERROR(ENOMEM);
    }

    path = utf8Path;
    if (const int rc = avformat_open_input(&formatCtx, path.c_str(), nullptr, nullptr); rc < 0) {
        SPDLOG_ERROR("MediaSourceReader: avformat_open_input failed for '{}': {}", path, rc);
        formatCtx = nullptr;
        path.clear();
        return rc;
    }
    if (const int rc = avformat_find_stream_info(formatCtx, nullptr); rc < 0) {
        SPDLOG_ERROR("MediaSourceReader: avformat_find_stream_info failed: {}", rc);
        close(true);
        return rc;
    }

    const int v = av_find_best_stream(formatCtx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int a = av_find_best_stream(formatCtx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    videoStream = v >= 0 ? v : -1;
    audioStream = a >= 0 ? a : -1;
    SPDLOG_DEBUG("MediaSourceReader: open '{}' videoIdx={} audioIdx={} nb_streams={} fmt->duration={}", path,
        videoStream, audioStream, formatCtx->nb_streams, formatCtx->duration);

    // Duration: container, else the video stream's own, else a scan of the whole file.
    info.durationUs = 0;
    if (formatCtx->duration >= 1) {
        info.durationUs = formatCtx->duration;
    } else if (const AVStream* st = videoSt(); st && st->duration > 0 && positiveRational(st->time_base)) {
        const std::int64_t d = av_rescale_q(st->duration, st->time_base, kMicros);
        if (d > 0)
            info.durationUs = d;
    }
    if (info.durationUs < 1 && videoStream >= 0) {
        const std::int64_t scanned = probeUnknownDurationUs();
        if (scanned > 0) {
            info.durationUs = scanned;
            SPDLOG_INFO("MediaSourceReader: no container/stream duration for '{}' -- full-file demux scan estimated "
                        "durationUs={}",
                path, scanned);
        } else {
            SPDLOG_WARN("MediaSourceReader: no container/stream duration for '{}' -- full-file demux scan also found "
                        "none (scanned={})",
                path, scanned);
        }
    }

    if (!audioOnly)
        probeKeyframeInterval();

    if (const int rc = openVideoDecoder(); rc < 0) {
        close(true);
        return rc;
    }
    if (audioStream >= 0) {
        if (const int rc = openAudioDecoder(); rc < 0) {
            close(true);
            return rc;
        }
    }
    if (!seekStrategyExplicit)
        seekStrategy = automaticSeekStrategy();
    isOpen = true;
    if (!audioOnly)
        prepareKeyframeSeekAids();

    SPDLOG_INFO("MediaSourceReader: opened '{}' video={}x{}@{:.2f} audio={}Hz x{} codec={} gopUs={} strategy={}",
        shortPath(), info.width, info.height, info.fps, info.sampleRate, info.channels,
        info.codecName.empty() ? std::string("?") : info.codecName, gopUs,
        seekStrategy == SeekStrategy::Aggressive ? "aggressive" : "default");
    return 0;
}

int MediaSourceReader::Impl::openVideoDecoder()
{
    const AVStream* st = videoSt();
    if (!st)
        return 0;
    videoParams = avcodec_parameters_alloc();
    if (!videoParams)
        return AVERROR(ENOMEM);
    if (const int rc = avcodec_parameters_copy(videoParams, st->codecpar); rc < 0) {
        avcodec_parameters_free(&videoParams);
        return rc;
    }

    if (!audioOnly) {
        decoder = std::make_unique<AVDecoder>(videoParams);
        if (forceSoftwareDecode)
            decoder->setForceSoftware(true);
        else if (!hwModeOverride.empty())
            decoder->setHwModeOverride(hwModeOverride);
        decoder->setThreadCount(videoDecodeThreadLimit);
        if (const int rc = decoder->open(); rc < 0) {
            SPDLOG_ERROR("MediaSourceReader: AVDecoder::open(video) failed rc={}", rc);
            decoder.reset();
            avcodec_parameters_free(&videoParams);
            return rc;
        }
    }

    info.width = videoParams->width;
    info.height = videoParams->height;
    info.hasVideo = true;
    if (positiveRational(st->avg_frame_rate))
        info.fps = av_q2d(st->avg_frame_rate);
    else if (positiveRational(st->r_frame_rate))
        info.fps = av_q2d(st->r_frame_rate);
    info.bitRate = videoParams->bit_rate > 0 ? videoParams->bit_rate : formatCtx->bit_rate;
    const AVCodecDescriptor* desc = avcodec_descriptor_get(videoParams->codec_id);
    info.codecName = desc && desc->name ? desc->name : "";
    info.colorPrimaries = videoParams->color_primaries;
    info.colorTrc = videoParams->color_trc;
    info.colorSpace = videoParams->color_space;
    info.colorRange = videoParams->color_range;
    // Some demuxers leave bits_per_raw_sample unset (HEVC in MP4): the pixel format still tells.
    info.bitDepth = videoParams->bits_per_raw_sample > 0 ? videoParams->bits_per_raw_sample : 8;
    if (videoParams->bits_per_raw_sample <= 0) {
        if (const AVPixFmtDescriptor* pd = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(videoParams->format));
            pd && !(pd->flags & AV_PIX_FMT_FLAG_HWACCEL) && pd->nb_components > 0 && pd->comp[0].depth > 0)
            info.bitDepth = pd->comp[0].depth;
    }
    info.rotationDeg = av::streamRotationDeg(st);
    SPDLOG_INFO("MediaSourceReader: videoRotationDeg={}", info.rotationDeg);
    return 0;
}

int MediaSourceReader::Impl::rebuildVideoDecoder()
{
    decoder.reset();
    avcodec_parameters_free(&videoParams);
    freeScalers();
    av_frame_free(&hwTransferFrame);
    const int rc = openVideoDecoder();
    if (rc == 0)
        cursorUs = kUnsetUs;
    return rc;
}

int MediaSourceReader::Impl::openAudioDecoder()
{
    const AVStream* st = audioSt();
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        SPDLOG_ERROR("MediaSourceReader: no decoder for audio codec_id={}", static_cast<int>(st->codecpar->codec_id));
        return AVERROR_DECODER_NOT_FOUND;
    }
    audioCtx = avcodec_alloc_context3(codec);
    if (!audioCtx)
        return AVERROR(ENOMEM);
    if (const int rc = avcodec_parameters_to_context(audioCtx, st->codecpar); rc < 0)
        return rc;
    if (const int rc = avcodec_open2(audioCtx, codec, nullptr); rc < 0) {
        SPDLOG_ERROR("MediaSourceReader: avcodec_open2(audio) failed: {}", rc);
        return rc;
    }
    info.sampleRate = audioCtx->sample_rate;
    info.channels = audioCtx->ch_layout.nb_channels;
    info.hasAudio = true;
    return 0;
}

std::int64_t MediaSourceReader::Impl::probeUnknownDurationUs()
{
    const AVStream* st = videoSt();
    if (!st || !positiveRational(st->time_base) || !pkt)
        return 0;
    std::int64_t first = kUnsetUs;
    std::int64_t last = kUnsetUs;
    while (av_read_frame(formatCtx, pkt) >= 0) {
        if (pkt->stream_index == videoStream) {
            const std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (ts != AV_NOPTS_VALUE) {
                const std::int64_t us = videoTsToUs(ts);
                if (first == kUnsetUs)
                    first = us;
                last = us;
            }
        }
        av_packet_unref(pkt);
    }
    rewindToHead(formatCtx, "probeUnknownDurationUs", path);

    if (first == kUnsetUs)
        return 0;
    if (last - first < 1)
        return first >= 1 ? first : 0;
    AVRational rate = st->avg_frame_rate.num >= 1 ? st->avg_frame_rate : st->r_frame_rate;
    if (positiveRational(rate)) {
        const std::int64_t frameUs = av_rescale_q(1, av_inv_q(rate), kMicros);
        return last + (frameUs > 0 ? frameUs : 1);
    }
    return last + 1;
}

void MediaSourceReader::Impl::probeKeyframeInterval()
{
    gopUs = 0;
    streamFlagsKeyframes = false;
    const AVStream* st = videoSt();
    if (!st || !positiveRational(st->time_base) || !pkt)
        return;
    std::vector<std::int64_t> keyframes;
    std::int64_t first = kUnsetUs;
    std::int64_t latest = kUnsetUs;
    for (int packets = 0; packets < kKeyframeProbeMaxPackets && keyframes.size() < kKeyframeProbeMaxKeyframes;
         ++packets) {
        if (av_read_frame(formatCtx, pkt) < 0)
            break;
        if (pkt->stream_index == videoStream) {
            const std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (ts != AV_NOPTS_VALUE) {
                const std::int64_t us = videoTsToUs(ts);
                if (first == kUnsetUs)
                    first = us;
                latest = us;
                if (pkt->flags & AV_PKT_FLAG_KEY) {
                    keyframes.push_back(us);
                    streamFlagsKeyframes = true;
                }
            }
        }
        av_packet_unref(pkt);
    }
    rewindToHead(formatCtx, "probeKeyframeInterval", path);

    if (keyframes.size() >= 2) {
        std::vector<std::int64_t> gaps;
        for (std::size_t i = 1; i < keyframes.size(); ++i) {
            if (keyframes[i] - keyframes[i - 1] > 0)
                gaps.push_back(keyframes[i] - keyframes[i - 1]);
        }
        if (!gaps.empty()) {
            std::sort(gaps.begin(), gaps.end());
            gopUs = gaps[gaps.size() / 2];
            return;
        }
    }
    if (first != kUnsetUs && latest - first > 2'000'000)
        gopUs = latest - first;
}

MediaSourceReader::SeekStrategy MediaSourceReader::Impl::automaticSeekStrategy() const
{
    if (gopUs > 0)
        return gopUs <= kAggressiveMaxGopUs ? SeekStrategy::Aggressive : SeekStrategy::Default;
    const AVStream* st = videoSt();
    if (!st)
        return SeekStrategy::Default;
    switch (st->codecpar->codec_id) {
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MJPEG:
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
        return SeekStrategy::Aggressive;
    default:
        return SeekStrategy::Default;
    }
}

} // namespace kx
