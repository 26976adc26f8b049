// Tiers P2 and P3 of the proxy encode job: frames read at a constant rate through a software-
// decoding media source reader, scaled (and tone-mapped when HDR) to the proxy size, encoded with
// the given encoder chain and muxed into the job's temporary MP4; AAC audio copied packet by
// packet from a second demuxer, any other audio re-encoded one video frame's worth at a time.
#include "av/AVAudioEncoder.h"
#include "av/AVMuxer.h"
#include "av/AVVideoEncoder.h"
#include "core/media/MediaSourceReader.h"
#include "proxy/ProxyEncodeJob.h"
#include "proxy/ProxyFrameScaling.h"
#include "proxy/ProxyJobScratch.h"
#include "proxy/ProxyPipelineHelpers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <spdlog/spdlog.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>
#include <thread>

namespace kx::proxy {

namespace {

struct LegacyPipelineState {
    LegacyPipelineState(const std::string& src, const ProxyEncodeParams& p, const ProxyProgressFn& prog,
        const ProxyCancelFn& cancel, const ProxyPauseFn& pause, const std::vector<std::string>& encoderChain,
        ProxyTier t, ProxyJobScratch& s)
        : sourcePath(src)
        , params(p)
        , progress(prog)
        , isCancelled(cancel)
        , waitIfPaused(pause)
        , chain(encoderChain)
        , tier(t)
        , scratch(s)
        , tmpPath(p.outputPath + ".tmp")
    {
    }

    const std::string& sourcePath;
    const ProxyEncodeParams& params;
    const ProxyProgressFn& progress;
    const ProxyCancelFn& isCancelled;
    const ProxyPauseFn& waitIfPaused;
    const std::vector<std::string>& chain;
    ProxyTier tier;
    ProxyJobScratch& scratch;
    std::string tmpPath;

    MediaSourceReader videoReader;
    MediaSourceReader::Info info;
    std::int32_t outWidth = 0;
    std::int32_t outHeight = 0;
    std::int32_t outFps = 30;
    std::int64_t frameDurUs = 33333;
    AVMuxer muxer;
    AVVideoEncoder venc;
    AVAudioEncoder aenc;
    int videoOutIndex = -1;
    MediaSourceReader audioReader;
    bool audioReaderOpen = false;
    AVFormatContext* ptFmt = nullptr;
    int srcAudioIndex = -1;
    int outAudioIndex = -1;
    bool passthrough = false;
    AVPacket* ptPacket = nullptr;
    bool ptFinished = true;
    bool packetPending = false;
    std::int64_t lastPtUs = 0;
    int muxWriteError = 0;
    PacketWriter videoWriter;
    PacketWriter audioWriter;
};

void removeIfExists(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

ProxyResult legacyOpenSourceAndProbe(LegacyPipelineState& st)
{
    st.videoReader.setForceSoftwareDecode(true);
    const unsigned hw = std::thread::hardware_concurrency();
    if (hw >= 8)
        st.videoReader.setVideoDecodeThreadLimit(static_cast<int>(hw / 2));
    if (const int r = st.videoReader.open(st.sourcePath); r != 0) {
        SPDLOG_ERROR("ProxyEncodeJob: open source '{}' failed: {}", st.sourcePath, r);
        return ProxyResult::OpenSourceFailed;
    }
    st.info = st.videoReader.info();
    if (!st.info.hasVideo) {
        SPDLOG_ERROR("ProxyEncodeJob: source '{}' has no video stream", st.sourcePath);
        return ProxyResult::NoVideoStream;
    }
    const ProxyDims dims = fitProxyDims(st.info.width, st.info.height, st.params.maxWidth, st.params.maxHeight);
    st.outWidth = dims.width;
    st.outHeight = dims.height;
    st.outFps = st.info.fps > 0.5 ? static_cast<std::int32_t>(st.info.fps + 0.5) : 30;
    st.outFps = std::max(st.outFps, 1);
    st.frameDurUs = 1000000 / st.outFps;
    removeIfExists(st.tmpPath);
    SPDLOG_INFO("ProxyEncodeJob: '{}' -> '{}.tmp' (srcDur={}us, src={}x{}@{}fps, dst={}x{}@{}fps, vbr={}bps)",
        st.sourcePath, st.params.outputPath, st.info.durationUs, st.info.width, st.info.height, st.outFps, st.outWidth,
        st.outHeight, st.outFps, st.params.videoBitrateBps);
    st.scratch.progress.durationUs = st.info.durationUs;
    if (st.scratch.outWidth != st.outWidth || st.scratch.outHeight != st.outHeight) {
        st.scratch.freeScalers();
        st.scratch.outWidth = st.outWidth;
        st.scratch.outHeight = st.outHeight;
    }
    return ProxyResult::Ok;
}

ProxyResult legacyOpenVideoOutput(LegacyPipelineState& st)
{
    AVVideoEncoder::Config& c = st.venc.config;
    c.width = st.outWidth;
    c.height = st.outHeight;
    c.fps = st.outFps;
    c.bitRate = chooseProxyVideoBitrate(
        st.info.bitRate, st.info.width, st.info.height, st.outWidth, st.outHeight, st.params.videoBitrateBps);
    c.timeBaseNum = 0;
    c.timeBaseDen = 0;
    c.gopSize = 1;
    c.maxBFrames = 0;
    c.constrainPeak = false;
    c.nv12Input = false;
    SPDLOG_INFO("ProxyEncodeJob: using {} pipeline (chain head='{}')", proxyTierName(st.tier),
        st.chain.empty() ? std::string("<empty>") : st.chain.front());
    if (const int r = st.venc.open(st.chain); r != 0) {
        SPDLOG_ERROR("ProxyEncodeJob: venc.open failed: {}", r);
        return ProxyResult::EncoderInitFailed;
    }
    return openMp4MuxerAndAddVideoStream(st.tmpPath, st.muxer, st.venc, &st.videoOutIndex);
}

ProxyResult legacySetupAudioPath(LegacyPipelineState& st)
{
    if (avformat_open_input(&st.ptFmt, st.sourcePath.c_str(), nullptr, nullptr) < 0) {
        st.ptFmt = nullptr;
    } else if (avformat_find_stream_info(st.ptFmt, nullptr) < 0) {
        avformat_close_input(&st.ptFmt);
    }
    if (st.ptFmt) {
        for (unsigned i = 0; i < st.ptFmt->nb_streams; ++i) {
            if (st.ptFmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                st.srcAudioIndex = static_cast<int>(i);
                break;
            }
        }
        copyDisplayMatrix(st.ptFmt, av_find_best_stream(st.ptFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0), st.muxer,
            st.videoOutIndex);
    }
    if (st.srcAudioIndex < 0) {
        SPDLOG_INFO("ProxyEncodeJob: source has no audio stream; proxy will be video-only");
    } else {
        const ProxyResult r = addAudioStream(st.ptFmt, st.srcAudioIndex,
            static_cast<std::int32_t>(std::clamp<std::int64_t>(st.params.audioBitrateBps, 1, INT32_MAX)), st.muxer,
            st.aenc, &st.outAudioIndex, &st.passthrough);
        if (r != ProxyResult::Ok)
            return r;
        if (!st.passthrough && st.outAudioIndex >= 0) {
            st.audioReader.setForceSoftwareDecode(true);
            st.audioReader.setVideoDecodeThreadLimit(1);
            st.audioReader.setAudioOnly(true);
            if (const int ar = st.audioReader.open(st.sourcePath); ar != 0) {
                SPDLOG_ERROR("ProxyEncodeJob: audio reader open '{}' failed: {}", st.sourcePath, ar);
                return ProxyResult::AudioFailed;
            }
            st.audioReaderOpen = true;
        }
    }
    if (const int r = st.muxer.open(); r != 0) {
        SPDLOG_ERROR("ProxyEncodeJob: muxer.open failed: {}", r);
        return ProxyResult::MuxerInitFailed;
    }
    return ProxyResult::Ok;
}

ProxyResult legacyPreparePacketWriters(LegacyPipelineState& st)
{
    st.videoWriter.muxer = &st.muxer;
    st.videoWriter.streamIndex = st.videoOutIndex;
    st.videoWriter.sourceTimeBase = st.venc.codecContext()->time_base;
    st.videoWriter.streamTimeBase = st.muxer.streamTimeBase(st.videoOutIndex);
    if (st.outAudioIndex < 0 || st.passthrough) {
        st.audioWriter.streamIndex = -1;
    } else {
        st.audioWriter.muxer = &st.muxer;
        st.audioWriter.streamIndex = st.outAudioIndex;
        st.audioWriter.sourceTimeBase = st.aenc.codecContext()->time_base;
        st.audioWriter.streamTimeBase = st.muxer.streamTimeBase(st.outAudioIndex);
    }
    if (st.passthrough) {
        st.ptPacket = av_packet_alloc();
        if (!st.ptPacket) {
            SPDLOG_ERROR("ProxyEncodeJob: av_packet_alloc(audio passthrough) failed");
            return ProxyResult::AudioFailed;
        }
        st.ptFinished = false;
    }
    return ProxyResult::Ok;
}

// Copies source audio packets up to `targetUs` (negative: no limit) into the output, at most
// `cap` packets in this call (negative: no cap). False only for a write failure.
bool pumpPassthrough(LegacyPipelineState& st, std::int64_t targetUs, std::int64_t cap, std::int64_t* written)
{
    std::int64_t count = 0;
    if (written)
        *written = 0;
    if (st.ptFinished)
        return true;
    const AVStream* src = st.ptFmt->streams[st.srcAudioIndex];
    const AVRational outTb = st.muxer.streamTimeBase(st.outAudioIndex);
    while (cap < 0 || count < cap) {
        if (!st.packetPending) {
            const int r = av_read_frame(st.ptFmt, st.ptPacket);
            if (r == AVERROR_EOF || r == AVERROR(EAGAIN)) {
                st.ptFinished = true;
                break;
            }
            if (r < 0) {
                SPDLOG_WARN("ProxyEncodeJob: av_read_frame(audio) error: {}; ending passthrough early", r);
                st.ptFinished = true;
                break;
            }
            st.packetPending = true;
        }
        if (st.ptPacket->stream_index != st.srcAudioIndex) {
            av_packet_unref(st.ptPacket);
            st.packetPending = false;
            continue;
        }
        const std::int64_t tUs
            = st.ptPacket->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(st.ptPacket->pts, src->time_base, AV_TIME_BASE_Q);
        if (targetUs >= 0 && tUs >= targetUs)
            break;
        av_packet_rescale_ts(st.ptPacket, src->time_base, outTb);
        st.ptPacket->stream_index = st.outAudioIndex;
        st.ptPacket->pos = -1;
        const int w = st.muxer.writePacket(st.ptPacket);
        av_packet_unref(st.ptPacket);
        st.packetPending = false;
        if (w < 0) {
            SPDLOG_ERROR("ProxyEncodeJob: mux audio passthrough write failed: {}", w);
            st.muxWriteError = w;
            return false;
        }
        atomicIncrement(st.scratch.progress.audioPacketsIn);
        atomicIncrement(st.scratch.progress.audioPacketsOut);
        st.lastPtUs = tUs;
        ++count;
    }
    if (written)
        *written = count;
    return true;
}

ProxyResult legacyFinishLoop(
    LegacyPipelineState& st, std::int32_t concealed, std::int64_t n, std::int64_t firstConcealedUs)
{
    if (concealed > 0)
        SPDLOG_WARN("ProxyEncodeJob: {} of {} frames were filled over undecodable source data, first near {}us",
            concealed, n, firstConcealedUs);
    if (st.passthrough && !st.ptFinished) {
        const AVStream* src = st.ptFmt->streams[st.srcAudioIndex];
        const std::int64_t streamUs
            = src->duration > 0 ? av_rescale_q(src->duration, src->time_base, AV_TIME_BASE_Q) : 0;
        std::int64_t target = std::max(st.info.durationUs, streamUs);
        if (target <= 0)
            target = st.lastPtUs + 5000000;
        const int rate = src->codecpar->sample_rate > 0 ? src->codecpar->sample_rate : 48000;
        std::int64_t cap = (target + 5000000) * 110 / 100 / std::max<std::int64_t>(1, 1024000000LL / rate);
        cap = std::max<std::int64_t>(cap, 1024);
        std::int64_t written = 0;
        if (!pumpPassthrough(st, target, cap, &written))
            return ProxyResult::MuxWriteFailed;
        if (written >= cap)
            SPDLOG_WARN("ProxyEncodeJob: audio passthrough drain hit safety cap of {} packets at lastPts={}us "
                        "target={}us (possibly a source with duration=0 and no EOF)",
                cap, st.lastPtUs, target);
    }
    const auto videoSink = [&st](AVPacket* p) {
        if (st.muxWriteError != 0)
            return;
        if (const int w = st.videoWriter.write(p); w < 0) {
            SPDLOG_ERROR("ProxyEncodeJob: mux video write failed: {}", w);
            st.muxWriteError = w;
        }
    };
    st.venc.flush(videoSink);
    if (!st.passthrough && st.outAudioIndex >= 0) {
        st.aenc.flush([&st](AVPacket* p) {
            if (st.muxWriteError != 0)
                return;
            if (const int w = st.audioWriter.write(p); w < 0) {
                SPDLOG_ERROR("ProxyEncodeJob: mux audio write failed: {}", w);
                st.muxWriteError = w;
            } else {
                atomicIncrement(st.scratch.progress.audioPacketsOut);
            }
        });
    }
    return st.muxWriteError != 0 ? ProxyResult::MuxWriteFailed : ProxyResult::Ok;
}

ProxyResult legacyRunEncodeLoop(LegacyPipelineState& st)
{
    ProxyEncodeProgress& prog = st.scratch.progress;
    const auto videoSink = [&st](AVPacket* p) {
        if (st.muxWriteError != 0)
            return;
        if (const int w = st.videoWriter.write(p); w < 0) {
            SPDLOG_ERROR("ProxyEncodeJob: mux video write failed: {}", w);
            st.muxWriteError = w;
        }
    };
    const auto audioSink = [&st](AVPacket* p) {
        if (st.muxWriteError != 0 || st.outAudioIndex < 0)
            return;
        if (const int w = st.audioWriter.write(p); w < 0) {
            SPDLOG_ERROR("ProxyEncodeJob: mux audio write failed: {}", w);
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
    audio.samplesPerChunk = std::max(1, 48000 / st.outFps);
    audio.chunkCounter = &prog.audioPacketsIn;
    const bool reencode = !st.passthrough && st.outAudioIndex >= 0;
    ThrottledProgress throttled(st.progress);

    VideoFrameYuv420 frame;
    std::int64_t t = 0;
    std::int64_t n = 0;
    int retries = 0;
    int sameTime = 0;
    std::int32_t concealed = 0;
    std::int64_t firstConcealedUs = 0;
    std::int64_t lastFrameUs = LLONG_MIN;
    const std::int64_t maxFrames = static_cast<std::int64_t>(std::max(st.outFps, 1)) * 14400;

    for (;;) {
        if (st.isCancelled && st.isCancelled()) {
            SPDLOG_INFO("ProxyEncodeJob: cancelled at frame {} (pts={}us)", n, t);
            return ProxyResult::Cancelled;
        }
        if (st.waitIfPaused)
            st.waitIfPaused();
        if (n >= maxFrames) {
            SPDLOG_WARN("ProxyEncodeJob: hit maxFrames={} cap (possibly a static image opened as video?); stopping "
                        "cleanly",
                maxFrames);
            break;
        }
        int rc = st.videoReader.readVideoFrameAt(t, frame);
        if (rc == AVERROR(EAGAIN)) {
            if (retries < 4) {
                ++retries;
                continue;
            }
        }
        if (rc == AVERROR_EOF) {
            SPDLOG_DEBUG("ProxyEncodeJob: readVideoFrameAt({}) hit EOF; ending loop after {} frames", t, n);
            break;
        }
        if (rc < 0) {
            SPDLOG_ERROR("ProxyEncodeJob: readVideoFrameAt({}us) failed rc={} after {} frames", t, rc, n);
            return ProxyResult::EncodeFailed;
        }
        retries = 0;
        if (frame.width <= 0 || frame.height <= 0 || frame.y.empty())
            break;
        if (frame.corrupt) {
            if (concealed == 0)
                firstConcealedUs = t;
            ++concealed;
        }
        if (frame.ptsUs != lastFrameUs) {
            lastFrameUs = frame.ptsUs;
            sameTime = 0;
        } else if (++sameTime >= 4) {
            SPDLOG_WARN("ProxyEncodeJob: source returned same pts={}us for {} consecutive reads (likely a still image "
                        "or broken source); stopping cleanly",
                frame.ptsUs, sameTime);
            break;
        }
        atomicIncrement(prog.videoFramesIn);
        if (frame.layout == VideoFrameYuv420::Layout::P010) {
            SPDLOG_ERROR("ProxyEncodeJob: P010 (10-bit) source not supported by the legacy proxy encode loop (out of "
                         "v1 scope)");
            return ProxyResult::EncodeFailed;
        }
        if (const ProxyResult r = scaleFrameIntoOutput(st.scratch, frame, st.info.colorSpace); r != ProxyResult::Ok)
            return r;
        std::uint8_t* planes[4] = {};
        int strides[4] = {};
        av_image_fill_arrays(
            planes, strides, st.scratch.outPicture.data(), AV_PIX_FMT_YUV420P, st.outWidth, st.outHeight, 1);
        if (const int e
            = st.venc.encodeYuv420(n, planes[0], planes[1], planes[2], strides[0], strides[1], strides[2], videoSink);
            e < 0) {
            SPDLOG_ERROR("ProxyEncodeJob: encodeYuv420 failed: {}", e);
            return ProxyResult::EncodeFailed;
        }
        if (st.muxWriteError != 0)
            return ProxyResult::MuxWriteFailed;
        ++n;
        prog.videoFramesOut = static_cast<std::int32_t>(n);
        prog.positionUs = t;
        if (st.passthrough && !st.ptFinished) {
            if (!pumpPassthrough(st, t + st.frameDurUs, -1, nullptr))
                return ProxyResult::MuxWriteFailed;
        } else if (reencode) {
            if (isFatalChunkStatus(audio.pullAndEncodeOne(t)))
                return ProxyResult::AudioFailed;
        }
        t += st.frameDurUs;
        throttled.report(prog);
        if (st.info.durationUs > 0 && t >= st.info.durationUs)
            break;
    }
    return legacyFinishLoop(st, concealed, n, firstConcealedUs);
}

} // namespace

ProxyResult ProxyEncodeJob::runLegacyPipeline(const std::string& sourcePath, const ProxyEncodeParams& params,
    const ProxyProgressFn& progress, const ProxyCancelFn& isCancelled, const ProxyPauseFn& waitIfPaused,
    const std::vector<std::string>& encoderChain, ProxyTier tier)
{
    LegacyPipelineState st(sourcePath, params, progress, isCancelled, waitIfPaused, encoderChain, tier, *scratch_);
    ProxyResult result = legacyOpenSourceAndProbe(st);
    if (result == ProxyResult::Ok)
        result = legacyOpenVideoOutput(st);
    if (result == ProxyResult::Ok)
        result = legacySetupAudioPath(st);
    if (result == ProxyResult::Ok)
        result = legacyPreparePacketWriters(st);
    if (result == ProxyResult::Ok)
        result = legacyRunEncodeLoop(st);
    if (result == ProxyResult::Ok) {
        // Without its trailer the MP4 has no index and cannot be read: that is a failed attempt.
        if (const int r = st.muxer.close(); r < 0) {
            SPDLOG_ERROR("ProxyEncodeJob: finishing '{}' failed: {}", st.tmpPath, r);
            result = ProxyResult::MuxWriteFailed;
        }
    }
    if (result == ProxyResult::Ok) {
        const ProxyEncodeProgress& p = scratch_->progress;
        if (progress)
            progress(p);
        const std::int64_t videoUs = static_cast<std::int64_t>(p.videoFramesOut) * st.frameDurUs;
        std::int64_t audioUs = 0;
        if (st.outAudioIndex >= 0 && p.audioPacketsOut >= 1)
            audioUs
                = st.passthrough ? st.lastPtUs : static_cast<std::int64_t>(p.audioPacketsOut) * 1024000000LL / 48000;
        SPDLOG_INFO(
            "ProxyEncodeJob: '{}' -> '{}.tmp' COMPLETE on tier {}: {} video frames in, {} out, {} audio packets "
            "in/{} out, audio_duration_us={} video_duration_us={} delta_us={}",
            sourcePath, params.outputPath, proxyTierName(tier), p.videoFramesIn, p.videoFramesOut, p.audioPacketsIn,
            p.audioPacketsOut, audioUs, videoUs, videoUs - audioUs);
    }

    st.venc.close();
    if (!st.passthrough)
        st.aenc.close();
    st.muxer.close();
    av_packet_free(&st.ptPacket);
    if (st.ptFmt)
        avformat_close_input(&st.ptFmt);
    st.audioReader.close();
    st.videoReader.close();
    if (result != ProxyResult::Ok)
        removeIfExists(st.tmpPath);
    return result;
}

} // namespace kx::proxy
