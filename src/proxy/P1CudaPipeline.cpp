// Tier P1 of the proxy encode job: the video stays on the GPU from end to end (CUDA decoding,
// the scale_cuda filter, NVENC fed with the filter's CUDA frames). Every condition this tier
// cannot handle ends it with a result that lets the job fall back to the software tiers; only an
// unreadable source or a source without video ends the job from here.
#include "av/AVAudioEncoder.h"
#include "av/AVMuxer.h"
#include "av/AVVideoEncoder.h"
#include "av/HwDevicePool.h"
#include "core/media/MediaSourceReader.h"
#include "proxy/ProxyEncodeJob.h"
#include "proxy/ProxyJobScratch.h"
#include "proxy/ProxyPipelineHelpers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

#include <spdlog/spdlog.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kx::proxy {

namespace {

std::string errText(int r)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(r, buf, sizeof buf);
    return buf;
}

const char* pixName(int fmt)
{
    const char* n = av_get_pix_fmt_name(static_cast<AVPixelFormat>(fmt));
    return n ? n : "?";
}

struct P1PipelineState {
    P1PipelineState(const std::string& src, const ProxyEncodeParams& p, const ProxyProgressFn& prog,
        const ProxyCancelFn& cancel, const ProxyPauseFn& pause, ProxyJobScratch& s)
        : sourcePath(src)
        , params(p)
        , progress(prog)
        , isCancelled(cancel)
        , waitIfPaused(pause)
        , scratch(s)
        , tmpPath(p.outputPath + ".tmp")
    {
    }

    const std::string& sourcePath;
    const ProxyEncodeParams& params;
    const ProxyProgressFn& progress;
    const ProxyCancelFn& isCancelled;
    const ProxyPauseFn& waitIfPaused;
    ProxyJobScratch& scratch;
    std::string tmpPath;

    AVFormatContext* demuxer = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    AVStream* videoStream = nullptr;
    AVCodecParameters* videoPar = nullptr;
    AVCodecContext* decoder = nullptr;
    std::int32_t outWidth = 0;
    std::int32_t outHeight = 0;
    std::int32_t fps = 30;
    std::int64_t sourceDurationUs = 0;
    AVFilterGraph* graph = nullptr;
    AVFilterContext* bufferSrc = nullptr;
    AVFilterContext* bufferSink = nullptr;
    int videoOutIndex = -1;
    int audioOutIndex = -1;
    bool passthrough = false;
    bool built = false;
    AVMuxer muxer;
    AVVideoEncoder venc;
    AVAudioEncoder aenc;
    MediaSourceReader audioReader;
    bool audioReaderOpen = false;
    int muxWriteError = 0;
    PacketWriter videoWriter;
    PacketWriter audioWriter;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    AVFrame* filtered = nullptr;
    std::int64_t framesOut = 0;
    std::vector<AVPacket*> pendingAudio;
};

enum AVPixelFormat selectCudaPixFmt(AVCodecContext*, const enum AVPixelFormat* formats)
{
    std::string names;
    for (const AVPixelFormat* f = formats; f && *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == AV_PIX_FMT_CUDA)
            return AV_PIX_FMT_CUDA;
        if (!names.empty())
            names += ",";
        names += pixName(*f);
    }
    SPDLOG_WARN(
        "ProxyEncodeJob[P1]: decoder offered no CUDA pix_fmt; candidates=[{}] -- P1 will bail and cascade to P2",
        names);
    return AV_PIX_FMT_NONE;
}

ProxyResult openP1Demuxer(P1PipelineState& st)
{
    if (avformat_open_input(&st.demuxer, st.sourcePath.c_str(), nullptr, nullptr) < 0) {
        st.demuxer = nullptr;
        SPDLOG_ERROR("ProxyEncodeJob[P1]: avformat_open_input('{}') failed", st.sourcePath);
        return ProxyResult::OpenSourceFailed;
    }
    if (avformat_find_stream_info(st.demuxer, nullptr) < 0)
        return ProxyResult::OpenSourceFailed;
    for (unsigned i = 0; i < st.demuxer->nb_streams; ++i) {
        const AVMediaType type = st.demuxer->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && st.videoIndex < 0)
            st.videoIndex = static_cast<int>(i);
        else if (type == AVMEDIA_TYPE_AUDIO && st.audioIndex < 0)
            st.audioIndex = static_cast<int>(i);
    }
    if (st.videoIndex < 0) {
        SPDLOG_ERROR("ProxyEncodeJob[P1]: source '{}' has no video stream", st.sourcePath);
        return ProxyResult::NoVideoStream;
    }
    st.videoStream = st.demuxer->streams[st.videoIndex];
    st.videoPar = st.videoStream->codecpar;
    return ProxyResult::Ok;
}

ProxyResult openP1Decoder(P1PipelineState& st, AVBufferRef* cudaDevice)
{
    const AVCodecParameters* par = st.videoPar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) {
        SPDLOG_ERROR("ProxyEncodeJob[P1]: no decoder for codec_id={}", static_cast<int>(par->codec_id));
        return ProxyResult::OpenSourceFailed;
    }
    SPDLOG_INFO("ProxyEncodeJob[P1]: source codec='{}' profile={} level={} pix_fmt={} {}x{} -- probing CUDA hwaccel",
        codec->name, par->profile, par->level, pixName(par->format), par->width, par->height);
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* cfg = avcodec_get_hw_config(codec, i);
        if (!cfg)
            break;
        if (!(cfg->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) || cfg->device_type != AV_HWDEVICE_TYPE_CUDA)
            continue;
        st.decoder = avcodec_alloc_context3(codec);
        if (!st.decoder)
            return ProxyResult::EncoderInitFailed;
        avcodec_parameters_to_context(st.decoder, par);
        st.decoder->hw_device_ctx = av_buffer_ref(cudaDevice);
        st.decoder->get_format = selectCudaPixFmt;
        if (const int r = avcodec_open2(st.decoder, codec, nullptr); r < 0) {
            SPDLOG_WARN("ProxyEncodeJob[P1]: NVDEC decoder open failed: {} ({}) -- codec='{}' profile={} level={} "
                        "pix_fmt={}; this typically means the GPU's NVDEC ASIC rejected the specific bitstream (4:2:2 "
                        "/ 10-bit / level too high)",
                r, errText(r), codec->name, par->profile, par->level, pixName(par->format));
            return ProxyResult::DecodeFailed;
        }
        return ProxyResult::Ok;
    }
    SPDLOG_WARN("ProxyEncodeJob[P1]: decoder '{}' (codec_id={}) does not advertise a CUDA hwaccel config; cascading to "
                "P2 without wasting an open. profile={} level={} pix_fmt={}",
        codec->name, static_cast<int>(par->codec_id), par->profile, par->level, pixName(par->format));
    return ProxyResult::EncoderInitFailed;
}

int roundedRate(AVRational r)
{
    if (r.num < 1 || r.den < 1)
        return 0;
    const double v = av_q2d(r);
    if (!(v > 0.5))
        return 0;
    return std::max(1, static_cast<int>(v + 0.5));
}

void computeP1OutputDims(P1PipelineState& st)
{
    const ProxyDims d = fitProxyDims(st.videoPar->width, st.videoPar->height, st.params.maxWidth, st.params.maxHeight);
    st.outWidth = d.width;
    st.outHeight = d.height;
    int fps = roundedRate(st.videoStream->avg_frame_rate);
    if (fps == 0)
        fps = roundedRate(st.videoStream->r_frame_rate);
    st.fps = std::max(1, fps == 0 ? 30 : fps);
    st.sourceDurationUs = st.demuxer->duration >= 1 ? st.demuxer->duration : 0;
    st.scratch.progress.durationUs = st.sourceDurationUs;
    std::error_code ec;
    std::filesystem::remove(st.tmpPath, ec);
    SPDLOG_INFO("ProxyEncodeJob[P1]: '{}' -> '{}.tmp' (srcDur={}us, src={}x{}, dst={}x{}@{}fps, vbr={}bps)",
        st.sourcePath, st.params.outputPath, st.sourceDurationUs, st.videoPar->width, st.videoPar->height, st.outWidth,
        st.outHeight, st.fps, st.params.videoBitrateBps);
}

ProxyResult openP1AudioReaderIfNeeded(P1PipelineState& st)
{
    if (st.audioIndex < 0 || st.demuxer->streams[st.audioIndex]->codecpar->codec_id == AV_CODEC_ID_AAC)
        return ProxyResult::Ok;
    st.audioReader.setForceSoftwareDecode(true);
    st.audioReader.setVideoDecodeThreadLimit(1);
    st.audioReader.setAudioOnly(true);
    if (const int r = st.audioReader.open(st.sourcePath); r != 0) {
        SPDLOG_ERROR("ProxyEncodeJob[P1]: early audio sw reader open failed: {}", r);
        return ProxyResult::AudioFailed;
    }
    st.audioReaderOpen = true;
    return ProxyResult::Ok;
}

ProxyResult buildFilterGraph(P1PipelineState& st)
{
    st.graph = avfilter_graph_alloc();
    st.bufferSrc = st.graph ? avfilter_graph_alloc_filter(st.graph, avfilter_get_by_name("buffer"), "in") : nullptr;
    if (!st.bufferSrc) {
        SPDLOG_ERROR("ProxyEncodeJob[P1]: buffer filter alloc failed");
        return ProxyResult::EncoderInitFailed;
    }
    AVBufferSrcParameters* bp = av_buffersrc_parameters_alloc();
    if (!bp) {
        SPDLOG_ERROR("ProxyEncodeJob[P1]: buffer filter alloc failed");
        return ProxyResult::EncoderInitFailed;
    }
    bp->format = AV_PIX_FMT_CUDA;
    bp->width = st.videoPar->width;
    bp->height = st.videoPar->height;
    bp->time_base = st.videoStream->time_base;
    bp->sample_aspect_ratio = AVRational { std::max(1, st.videoPar->sample_aspect_ratio.num),
        std::max(1, st.videoPar->sample_aspect_ratio.den) };
    bp->hw_frames_ctx = av_buffer_ref(st.decoder->hw_frames_ctx);
    int r = av_buffersrc_parameters_set(st.bufferSrc, bp);
    av_buffer_unref(&bp->hw_frames_ctx);
    av_free(bp);
    if (r < 0) {
        SPDLOG_ERROR("ProxyEncodeJob[P1]: buffersrc_parameters_set failed: {}", r);
        return ProxyResult::EncoderInitFailed;
    }
    if ((r = avfilter_init_str(st.bufferSrc, nullptr)) < 0) {
        SPDLOG_ERROR("ProxyEncodeJob[P1]: buffer filter init failed: {} ({})", r, errText(r));
        return ProxyResult::EncoderInitFailed;
    }
    r = avfilter_graph_create_filter(
        &st.bufferSink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, st.graph);
    if (r < 0) {
        SPDLOG_ERROR("ProxyEncodeJob[P1]: buffersink create failed: {}", r);
        return ProxyResult::EncoderInitFailed;
    }
    char desc[256];
    std::snprintf(desc, sizeof desc, "scale_cuda=%d:%d:format=nv12:interp_algo=lanczos", st.outWidth, st.outHeight);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        SPDLOG_ERROR("ProxyEncodeJob[P1]: avfilter_inout_alloc OOM");
        return ProxyResult::EncoderInitFailed;
    }
    outputs->name = av_strdup("in");
    outputs->filter_ctx = st.bufferSrc;
    outputs->pad_idx = 0;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = st.bufferSink;
    inputs->pad_idx = 0;
    if (!outputs->name || !inputs->name) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        SPDLOG_ERROR("ProxyEncodeJob[P1]: av_strdup OOM");
        return ProxyResult::EncoderInitFailed;
    }
    r = avfilter_graph_parse_ptr(st.graph, desc, &inputs, &outputs, nullptr);
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    if (r < 0) {
        SPDLOG_ERROR("ProxyEncodeJob[P1]: graph_parse_ptr('{}') failed: {} ({})", desc, r, errText(r));
        return ProxyResult::EncoderInitFailed;
    }
    if ((r = avfilter_graph_config(st.graph, nullptr)) < 0) {
        SPDLOG_ERROR("ProxyEncodeJob[P1]: graph_config failed: {} ({})", r, errText(r));
        return ProxyResult::EncoderInitFailed;
    }
    if (!av_buffersink_get_hw_frames_ctx(st.bufferSink)) {
        SPDLOG_ERROR("ProxyEncodeJob[P1]: scale_cuda did not produce a hw_frames_ctx -- cannot wire NVENC zero-copy");
        return ProxyResult::EncoderInitFailed;
    }
    return ProxyResult::Ok;
}

ProxyResult buildP1Pipeline(P1PipelineState& st, const AVFrame* first)
{
    if (st.built)
        return ProxyResult::Ok;
    if (!st.decoder->hw_frames_ctx || first->format != AV_PIX_FMT_CUDA || !first->hw_frames_ctx) {
        SPDLOG_ERROR("ProxyEncodeJob[P1]: first decoded frame is not CUDA-backed; cannot wire scale_cuda. "
                     "dctx->hw_frames_ctx={} frame->format={} frame->hw_frames_ctx={} src_codec_id={} src_profile={} "
                     "src_level={} src_pix_fmt={} src_dims={}x{} hw_device_ctx_set={}",
            static_cast<const void*>(st.decoder->hw_frames_ctx), pixName(first->format),
            static_cast<const void*>(first->hw_frames_ctx), static_cast<int>(st.videoPar->codec_id),
            st.videoPar->profile, st.videoPar->level, pixName(st.videoPar->format), st.videoPar->width,
            st.videoPar->height, st.decoder->hw_device_ctx != nullptr);
        return ProxyResult::EncoderInitFailed;
    }
    if (const ProxyResult r = buildFilterGraph(st); r != ProxyResult::Ok)
        return r;

    AVVideoEncoder::Config& c = st.venc.config;
    c.width = st.outWidth;
    c.height = st.outHeight;
    c.fps = st.fps;
    const std::int64_t srcBitrate = st.videoPar->bit_rate >= 1 ? st.videoPar->bit_rate : st.demuxer->bit_rate;
    c.bitRate = chooseProxyVideoBitrate(
        srcBitrate, st.videoPar->width, st.videoPar->height, st.outWidth, st.outHeight, st.params.videoBitrateBps);
    c.gopSize = 1;
    c.maxBFrames = 0;
    c.constrainPeak = false;
    c.nv12Input = false;
    st.venc.setHwFramesContext(av_buffersink_get_hw_frames_ctx(st.bufferSink), AV_PIX_FMT_CUDA);
    if (const int r = st.venc.open({ "h264_nvenc" }); r != 0) {
        SPDLOG_ERROR("ProxyEncodeJob[P1]: NVENC open failed: {}", r);
        return ProxyResult::EncoderInitFailed;
    }
    if (st.venc.codecName() != "h264_nvenc") {
        SPDLOG_WARN("ProxyEncodeJob[P1]: NVENC fallback chain selected '{}' instead of {}; aborting P1 to let P2 retry",
            st.venc.codecName(), "h264_nvenc");
        return ProxyResult::EncoderInitFailed;
    }
    if (const ProxyResult r = openMp4MuxerAndAddVideoStream(st.tmpPath, st.muxer, st.venc, &st.videoOutIndex);
        r != ProxyResult::Ok)
        return r;
    copyDisplayMatrix(st.demuxer, st.videoIndex, st.muxer, st.videoOutIndex);
    if (const ProxyResult r = addAudioStream(st.demuxer, st.audioIndex,
            static_cast<std::int32_t>(std::clamp<std::int64_t>(st.params.audioBitrateBps, 1, INT32_MAX)), st.muxer,
            st.aenc, &st.audioOutIndex, &st.passthrough);
        r != ProxyResult::Ok)
        return r;
    if (const int r = st.muxer.open(); r != 0) {
        SPDLOG_ERROR("ProxyEncodeJob[P1]: muxer.open failed: {}", r);
        return ProxyResult::MuxerInitFailed;
    }
    st.videoWriter = PacketWriter { &st.muxer, st.videoOutIndex, st.venc.codecContext()->time_base,
        st.muxer.streamTimeBase(st.videoOutIndex) };
    if (!st.passthrough && st.audioOutIndex >= 0)
        st.audioWriter = PacketWriter { &st.muxer, st.audioOutIndex, st.aenc.codecContext()->time_base,
            st.muxer.streamTimeBase(st.audioOutIndex) };
    st.built = true;
    return ProxyResult::Ok;
}

// Writes one source AAC packet into the output audio stream; the write result.
int writePassthroughPacket(P1PipelineState& st, AVPacket* p)
{
    const AVStream* src = st.demuxer->streams[st.audioIndex];
    av_packet_rescale_ts(p, src->time_base, st.muxer.streamTimeBase(st.audioOutIndex));
    p->stream_index = st.audioOutIndex;
    p->pos = -1;
    return st.muxer.writePacket(p);
}

ProxyResult runP1DecodeLoop(P1PipelineState& st)
{
    ProxyEncodeProgress& prog = st.scratch.progress;
    st.packet = av_packet_alloc();
    st.decoded = av_frame_alloc();
    st.filtered = av_frame_alloc();
    if (!st.packet || !st.decoded || !st.filtered) {
        SPDLOG_ERROR("ProxyEncodeJob[P1]: av_packet_alloc/av_frame_alloc OOM");
        return ProxyResult::EncoderInitFailed;
    }
    const auto videoSink = [&st](AVPacket* p) {
        if (st.muxWriteError != 0 || !st.videoWriter.muxer)
            return;
        if (const int w = st.videoWriter.write(p); w < 0) {
            SPDLOG_ERROR("ProxyEncodeJob[P1]: video mux write failed: {}", w);
            st.muxWriteError = w;
        }
    };
    const auto audioSink = [&st](AVPacket* p) {
        if (st.muxWriteError != 0 || !st.audioWriter.muxer)
            return;
        if (const int w = st.audioWriter.write(p); w < 0) {
            SPDLOG_ERROR("ProxyEncodeJob[P1]: audio mux write failed: {}", w);
            st.muxWriteError = w;
        } else {
            atomicIncrement(st.scratch.progress.audioPacketsOut);
        }
    };
    MediaSourceReaderChunkSource chunkSource(st.audioReaderOpen ? &st.audioReader : nullptr);
    AudioChunkEncoder audio;
    audio.encoder = &st.aenc;
    audio.source = &chunkSource;
    audio.onPacket = audioSink;
    audio.samplesPerChunk = std::max(1, 48000 / st.fps);
    audio.chunkCounter = &prog.audioPacketsIn;
    ThrottledProgress throttled(st.progress);
    const auto reencodeActive = [&st] { return st.audioReaderOpen && !st.passthrough && st.audioOutIndex >= 0; };
    const AVRational encoderTb { 1, st.fps };

    // Pulls every frame the filter has ready into the encoder.
    const auto pullFiltered = [&](bool draining) -> ProxyResult {
        for (;;) {
            const int r = av_buffersink_get_frame(st.bufferSink, st.filtered);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return ProxyResult::Ok;
            if (r < 0) {
                if (draining)
                    SPDLOG_ERROR("ProxyEncodeJob[P1]: drain buffersink_get_frame failed: {}", r);
                else
                    SPDLOG_ERROR("ProxyEncodeJob[P1]: buffersink_get_frame failed: {}", r);
                return ProxyResult::EncodeFailed;
            }
            std::int64_t pts = st.framesOut;
            std::int64_t positionUs = 0;
            if (st.filtered->pts != AV_NOPTS_VALUE) {
                pts = av_rescale_q(st.filtered->pts, st.videoStream->time_base, encoderTb);
                positionUs = av_rescale_q(st.filtered->pts, st.videoStream->time_base, AV_TIME_BASE_Q);
            }
            const int e = st.venc.encodeHwFrame(pts, st.filtered, videoSink);
            av_frame_unref(st.filtered);
            if (e < 0)
                return ProxyResult::EncodeFailed;
            if (st.muxWriteError != 0)
                return ProxyResult::MuxWriteFailed;
            st.framesOut += 1;
            prog.videoFramesOut = static_cast<std::int32_t>(st.framesOut);
            if (draining)
                continue;
            prog.positionUs = positionUs;
            if (reencodeActive() && isFatalChunkStatus(audio.pullAndEncodeOne(positionUs)))
                return ProxyResult::AudioFailed;
            throttled.report(prog);
        }
    };

    bool endOfFile = false;
    while (!endOfFile) {
        if (st.isCancelled && st.isCancelled())
            return ProxyResult::Cancelled;
        if (st.waitIfPaused)
            st.waitIfPaused();
        const int rr = av_read_frame(st.demuxer, st.packet);
        if (rr == AVERROR_EOF) {
            endOfFile = true;
            avcodec_send_packet(st.decoder, nullptr);
        } else if (rr < 0) {
            SPDLOG_ERROR("ProxyEncodeJob[P1]: av_read_frame failed: {}", rr);
            return ProxyResult::DecodeFailed;
        } else if (st.packet->stream_index == st.videoIndex) {
            const int s = avcodec_send_packet(st.decoder, st.packet);
            av_packet_unref(st.packet);
            if (s < 0 && s != AVERROR(EAGAIN)) {
                SPDLOG_ERROR("ProxyEncodeJob[P1]: send_packet failed: {}", s);
                return ProxyResult::DecodeFailed;
            }
        } else if (st.packet->stream_index == st.audioIndex && st.audioIndex >= 0
            && st.demuxer->streams[st.audioIndex]->codecpar->codec_id == AV_CODEC_ID_AAC) {
            if (!st.built) {
                AVPacket* kept = av_packet_alloc();
                if (kept) {
                    av_packet_move_ref(kept, st.packet);
                    st.pendingAudio.push_back(kept);
                }
                av_packet_unref(st.packet);
            } else if (st.passthrough) {
                const int w = writePassthroughPacket(st, st.packet);
                av_packet_unref(st.packet);
                if (w < 0) {
                    SPDLOG_ERROR("ProxyEncodeJob[P1]: audio mux write failed: {}", w);
                    return ProxyResult::MuxWriteFailed;
                }
                atomicIncrement(prog.audioPacketsIn);
                atomicIncrement(prog.audioPacketsOut);
            } else {
                av_packet_unref(st.packet);
            }
        } else {
            av_packet_unref(st.packet);
        }

        bool decoderEnded = false;
        for (;;) {
            const int r = avcodec_receive_frame(st.decoder, st.decoded);
            if (r == AVERROR(EAGAIN))
                break;
            if (r == AVERROR_EOF) {
                decoderEnded = true;
                break;
            }
            if (r < 0) {
                SPDLOG_ERROR("ProxyEncodeJob[P1]: receive_frame failed: {}", r);
                return ProxyResult::DecodeFailed;
            }
            atomicIncrement(prog.videoFramesIn);
            if (!st.built) {
                const ProxyResult b = buildP1Pipeline(st, st.decoded);
                if (b != ProxyResult::Ok) {
                    av_frame_unref(st.decoded);
                    return b;
                }
                ProxyResult pendingResult = ProxyResult::Ok;
                for (AVPacket* p : st.pendingAudio) {
                    if (st.passthrough && pendingResult == ProxyResult::Ok) {
                        const int w = writePassthroughPacket(st, p);
                        if (w < 0) {
                            SPDLOG_ERROR("ProxyEncodeJob[P1]: pending audio mux write failed: {}", w);
                            pendingResult = ProxyResult::MuxWriteFailed;
                        } else {
                            atomicIncrement(prog.audioPacketsIn);
                            atomicIncrement(prog.audioPacketsOut);
                        }
                    }
                    av_packet_free(&p);
                }
                st.pendingAudio.clear();
                if (pendingResult != ProxyResult::Ok) {
                    av_frame_unref(st.decoded);
                    return pendingResult;
                }
            }
            const int a = av_buffersrc_add_frame_flags(st.bufferSrc, st.decoded, AV_BUFFERSRC_FLAG_KEEP_REF);
            av_frame_unref(st.decoded);
            if (a < 0) {
                SPDLOG_ERROR("ProxyEncodeJob[P1]: buffersrc_add_frame failed: {}", a);
                return ProxyResult::EncodeFailed;
            }
            if (const ProxyResult pr = pullFiltered(false); pr != ProxyResult::Ok)
                return pr;
        }

        if (decoderEnded) {
            if (!st.built) {
                SPDLOG_ERROR("ProxyEncodeJob[P1]: decoder EOF before any frame produced -- nothing to encode");
                return ProxyResult::DecodeFailed;
            }
            if (const int e = av_buffersrc_add_frame_flags(st.bufferSrc, nullptr, 0); e < 0) {
                SPDLOG_ERROR("ProxyEncodeJob[P1]: buffersrc_add_frame failed: {}", e);
                return ProxyResult::EncodeFailed;
            }
            if (const ProxyResult pr = pullFiltered(true); pr != ProxyResult::Ok)
                return pr;
            if (st.muxWriteError != 0)
                return ProxyResult::MuxWriteFailed;
        }
    }

    if (reencodeActive()) {
        const std::int64_t d = 1000000 / st.fps;
        const std::int64_t start = st.framesOut > 0 ? st.framesOut * d : 0;
        const std::int64_t end = st.sourceDurationUs > 0 ? st.sourceDurationUs : start + 5000000;
        if (isFatalChunkStatus(audio.drainUntil(start, end, d, st.isCancelled)))
            return ProxyResult::AudioFailed;
        if (st.muxWriteError != 0)
            return ProxyResult::MuxWriteFailed;
    }
    st.venc.flush(videoSink);
    if (reencodeActive())
        st.aenc.flush(audioSink);
    return st.muxWriteError != 0 ? ProxyResult::MuxWriteFailed : ProxyResult::Ok;
}

} // namespace

ProxyResult ProxyEncodeJob::runP1CudaPipeline(const std::string& sourcePath, const ProxyEncodeParams& params,
    const ProxyProgressFn& progress, const ProxyCancelFn& isCancelled, const ProxyPauseFn& waitIfPaused)
{
    AVBufferRef* cuda = av::sharedDevice(AV_HWDEVICE_TYPE_CUDA);
    if (!cuda) {
        SPDLOG_WARN("ProxyEncodeJob[P1]: shared CUDA device unavailable");
        return ProxyResult::EncoderInitFailed;
    }
    P1PipelineState st(sourcePath, params, progress, isCancelled, waitIfPaused, *scratch_);
    ProxyResult result = openP1Demuxer(st);
    if (result == ProxyResult::Ok)
        result = openP1Decoder(st, cuda);
    if (result == ProxyResult::Ok) {
        computeP1OutputDims(st);
        result = openP1AudioReaderIfNeeded(st);
    }
    if (result == ProxyResult::Ok)
        result = runP1DecodeLoop(st);
    if (result == ProxyResult::Ok) {
        // A missing trailer leaves an unreadable MP4: fail the attempt so the job tries again.
        if (const int r = st.muxer.close(); r < 0) {
            SPDLOG_ERROR("ProxyEncodeJob[P1]: finishing '{}' failed: {}", st.tmpPath, r);
            result = ProxyResult::MuxWriteFailed;
        }
    }
    if (result == ProxyResult::Ok) {
        const ProxyEncodeProgress& p = scratch_->progress;
        if (progress)
            progress(p);
        const std::int64_t videoUs = static_cast<std::int64_t>(p.videoFramesOut) * (1000000 / st.fps);
        std::int64_t audioUs = 0;
        if (st.audioOutIndex >= 0 && p.audioPacketsOut >= 1) {
            int rate = 48000;
            if (st.passthrough) {
                const int sr = st.demuxer->streams[st.audioIndex]->codecpar->sample_rate;
                rate = sr < 1 ? 48000 : sr;
            }
            audioUs = static_cast<std::int64_t>(p.audioPacketsOut) * 1024000000LL / rate;
        }
        SPDLOG_INFO("ProxyEncodeJob[P1]: '{}' -> '{}.tmp' COMPLETE on tier {}: {} video frames in, {} out, {} audio "
                    "packets in/{} out, audio_duration_us={} video_duration_us={} delta_us={}",
            sourcePath, params.outputPath, "P1_cuda_e2e", p.videoFramesIn, p.videoFramesOut, p.audioPacketsIn,
            p.audioPacketsOut, audioUs, videoUs, videoUs - audioUs);
    }

    av_packet_free(&st.packet);
    av_frame_free(&st.decoded);
    av_frame_free(&st.filtered);
    for (AVPacket* p : st.pendingAudio)
        av_packet_free(&p);
    st.pendingAudio.clear();
    st.venc.close();
    if (st.audioReaderOpen) {
        st.aenc.close();
        st.audioReader.close();
    }
    st.muxer.close();
    avfilter_graph_free(&st.graph);
    avcodec_free_context(&st.decoder);
    if (st.demuxer)
        avformat_close_input(&st.demuxer);
    if (result != ProxyResult::Ok) {
        std::error_code ec;
        std::filesystem::remove(st.tmpPath, ec);
    }
    return result;
}

} // namespace kx::proxy
