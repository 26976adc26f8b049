#include "reverse/ReverseEncodeJob.h"

#include "av/AVMuxer.h"
#include "av/AVVideoEncoder.h"
#include "av/HwEncoderProbe.h"
#include "core/media/MediaSourceReader.h"
#include "proxy/ProxyPipelineHelpers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kx::reverse {

namespace {

void removeIfExists(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The reversed file shows the same way up as its source.
void carryDisplayMatrix(const std::string& sourcePath, AVMuxer& muxer, int outIndex)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, sourcePath.c_str(), nullptr, nullptr) < 0)
        return;
    const int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    proxy::copyDisplayMatrix(fmt, video, muxer, outIndex);
    avformat_close_input(&fmt);
}

// Everything a run creates, released on every exit.
struct RunState {
    MediaSourceReader reader;
    AVVideoEncoder venc;
    AVMuxer muxer;
    SwsContext* scaler = nullptr;
    std::int32_t scalerWidth = 0;
    std::int32_t scalerHeight = 0;
    int scalerLayout = -1;

    ~RunState()
    {
        freeScaler();
        venc.close();
        muxer.close();
        reader.close();
    }

    void freeScaler()
    {
        sws_freeContext(scaler);
        scaler = nullptr;
        scalerLayout = -1;
    }
};

} // namespace

const char* reverseResultName(ReverseResult result)
{
    switch (result) {
    case ReverseResult::Ok:
        return "Ok";
    case ReverseResult::Cancelled:
        return "Cancelled";
    case ReverseResult::OpenSourceFailed:
        return "OpenSourceFailed";
    case ReverseResult::NoVideoStream:
        return "NoVideoStream";
    case ReverseResult::EncoderInitFailed:
        return "EncoderInitFailed";
    case ReverseResult::MuxerInitFailed:
        return "MuxerInitFailed";
    case ReverseResult::EncodeFailed:
        return "EncodeFailed";
    case ReverseResult::MuxWriteFailed:
        return "MuxWriteFailed";
    }
    return "unknown";
}

ReversePlan planReverse(std::int32_t srcWidth, std::int32_t srcHeight, double srcFps, std::int64_t durationUs)
{
    ReversePlan p;
    p.width = std::max(srcWidth & ~1, 2);
    p.height = std::max(srcHeight & ~1, 2);
    p.fps = srcFps > 0.5 ? static_cast<std::int32_t>(srcFps + 0.5) : 30;
    p.frameDurUs = std::max<std::int64_t>(1000000 / p.fps, 1);
    std::int64_t total = durationUs > 0 ? (durationUs + p.frameDurUs - 1) / p.frameDurUs : 1;
    total = std::max<std::int64_t>(total, 1);
    p.totalFrames = std::min<std::int64_t>(total, static_cast<std::int64_t>(p.fps) * 14400);
    return p;
}

std::int32_t reverseChunkFrames(std::int64_t frameBytes)
{
    if (frameBytes <= 0)
        return ReverseEncodeJob::kMaxChunkFrames;
    const std::int64_t n = ReverseEncodeJob::kChunkBudgetBytes / frameBytes;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 1, ReverseEncodeJob::kMaxChunkFrames));
}

ReverseResult ReverseEncodeJob::run(const ReverseEncodeInput& input, const ReverseEncodeOutput& output,
    const ProgressFn& progress, const CancelFn& isCancelled, std::int64_t* outSourceDurationUs)
{
    if (outSourceDurationUs)
        *outSourceDurationUs = 0;
    RunState st;
    if (const int r = st.reader.open(input.sourcePath); r != 0) {
        SPDLOG_ERROR("ReverseEncodeJob: open source '{}' failed: {}", input.sourcePath, r);
        return ReverseResult::OpenSourceFailed;
    }
    const MediaSourceReader::Info info = st.reader.info();
    if (!info.hasVideo) {
        SPDLOG_ERROR("ReverseEncodeJob: source '{}' has no video stream", input.sourcePath);
        return ReverseResult::NoVideoStream;
    }
    if (outSourceDurationUs)
        *outSourceDurationUs = info.durationUs;

    const std::int64_t durationUs = info.durationUs;
    const ReversePlan plan = planReverse(info.width, info.height, info.fps, durationUs);
    const std::string tmpPath = output.outputPath + ".tmp";
    removeIfExists(tmpPath);
    SPDLOG_INFO("ReverseEncodeJob: '{}' -> '{}.tmp' (srcDur={}us, {}x{}@{}fps, vbr={}bps)", input.sourcePath,
        output.outputPath, durationUs, plan.width, plan.height, plan.fps, output.videoBitrateBps);

    // Every failure after this point removes what was written.
    const auto fail = [&](ReverseResult r) {
        st.freeScaler();
        st.muxer.close();
        removeIfExists(tmpPath);
        return r;
    };

    AVVideoEncoder::Config& c = st.venc.config;
    c.width = plan.width;
    c.height = plan.height;
    c.fps = plan.fps;
    c.bitRate = output.videoBitrateBps;
    c.timeBaseNum = 0;
    c.timeBaseDen = 0;
    c.gopSize = 1;
    c.maxBFrames = 0;
    c.constrainPeak = false;
    c.nv12Input = false;
    if (const int r = st.venc.open(HwEncoderProbe::instance().results()); r != 0) {
        SPDLOG_ERROR("ReverseEncodeJob: venc.open failed: {}", r);
        return fail(ReverseResult::EncoderInitFailed);
    }
    SPDLOG_INFO("ReverseEncodeJob: video encoder '{}' selected", st.venc.codecName());

    if (const int r = st.muxer.init(tmpPath, "mp4"); r != 0) {
        SPDLOG_ERROR("ReverseEncodeJob: muxer.init failed: {}", r);
        return fail(ReverseResult::MuxerInitFailed);
    }
    const int streamIndex = st.muxer.addStream(st.venc.codecContext());
    if (streamIndex < 0) {
        SPDLOG_ERROR("ReverseEncodeJob: muxer.addStream failed");
        return fail(ReverseResult::MuxerInitFailed);
    }
    carryDisplayMatrix(input.sourcePath, st.muxer, streamIndex);
    if (const int r = st.muxer.open(); r != 0) {
        SPDLOG_ERROR("ReverseEncodeJob: muxer.open failed: {}", r);
        return fail(ReverseResult::MuxerInitFailed);
    }
    const AVRational encoderTb = st.venc.codecContext()->time_base;
    const AVRational streamTb = st.muxer.streamTimeBase(streamIndex);

    int writeError = 0;
    const PacketCallback sink = [&](AVPacket* p) {
        p->stream_index = streamIndex;
        av_packet_rescale_ts(p, encoderTb, streamTb);
        if (const int w = st.muxer.writePacket(p); w < 0)
            writeError = w;
    };

    ReverseEncodeProgress prog;
    prog.totalUs = durationUs;
    const auto start = std::chrono::steady_clock::now();
    std::int64_t lastReportMs = 0;

    if (durationUs <= 0) {
        SPDLOG_ERROR("ReverseEncodeJob: source '{}' reports duration<=0; cannot reverse", input.sourcePath);
        return fail(ReverseResult::OpenSourceFailed);
    }

    const int frameBytesInt = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, plan.width, plan.height, 1);
    const std::int64_t frameBytes = frameBytesInt > 0 ? frameBytesInt : 0;
    const std::int32_t chunk = reverseChunkFrames(frameBytes);
    SPDLOG_INFO("ReverseEncodeJob: chunked reverse, {} frames total, chunk={} frames (~{} MB), decode-once forward per "
                "chunk",
        plan.totalFrames, chunk, static_cast<std::int64_t>(chunk) * frameBytes / 1048576);

    std::vector<std::vector<std::uint8_t>> buffers;
    VideoFrameYuv420 frame;
    std::int64_t emitted = 0;
    std::int64_t last = plan.totalFrames - 1;
    while (last >= 0) {
        if (isCancelled && isCancelled()) {
            SPDLOG_INFO("ReverseEncodeJob: cancelled at frame {}", emitted);
            return fail(ReverseResult::Cancelled);
        }
        const std::int64_t first = std::max<std::int64_t>(0, last - chunk + 1);
        buffers.clear();
        for (std::int64_t i = first; i <= last; ++i) {
            if (isCancelled && isCancelled()) {
                SPDLOG_INFO("ReverseEncodeJob: cancelled (decode) at frame {}", emitted);
                return fail(ReverseResult::Cancelled);
            }
            const std::int64_t t = std::max<std::int64_t>(0, std::min(i * plan.frameDurUs, durationUs - 1));
            const int rc = st.reader.readVideoFrameAt(t, frame);
            const bool valid = frame.width >= 1 && frame.height >= 1 && !frame.y.empty();
            if (rc < 0 || !valid) {
                SPDLOG_DEBUG(
                    "ReverseEncodeJob: readVideoFrameAt({}) rc={} valid={}; buffering blank-skip", t, rc, valid);
                buffers.emplace_back();
                continue;
            }
            prog.framesDecoded += 1;
            if (frame.layout == VideoFrameYuv420::Layout::P010) {
                SPDLOG_ERROR("ReverseEncodeJob: P010 (10-bit) source not supported (out of v1 scope)");
                return fail(ReverseResult::EncodeFailed);
            }
            const int layout = static_cast<int>(frame.layout);
            if (!st.scaler || st.scalerWidth != frame.width || st.scalerHeight != frame.height
                || st.scalerLayout != layout) {
                st.freeScaler();
                const AVPixelFormat srcFmt
                    = frame.layout == VideoFrameYuv420::Layout::NV12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
                st.scaler = sws_getContext(frame.width, frame.height, srcFmt, plan.width, plan.height,
                    AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
                if (!st.scaler) {
                    SPDLOG_ERROR("ReverseEncodeJob: sws_getContext failed");
                    return fail(ReverseResult::EncodeFailed);
                }
                st.scalerWidth = frame.width;
                st.scalerHeight = frame.height;
                st.scalerLayout = layout;
            }
            std::vector<std::uint8_t> buf(static_cast<std::size_t>(frameBytes), 0);
            std::uint8_t* dst[4] = {};
            int dstStride[4] = {};
            av_image_fill_arrays(dst, dstStride, buf.data(), AV_PIX_FMT_YUV420P, plan.width, plan.height, 1);
            const bool nv12 = frame.layout == VideoFrameYuv420::Layout::NV12;
            const std::uint8_t* src[4] = { frame.y.data(), frame.u.data(), nv12 ? nullptr : frame.v.data(), nullptr };
            const int srcStride[4] = { frame.strideY, frame.strideU, nv12 ? 0 : frame.strideV, 0 };
            sws_scale(st.scaler, src, srcStride, 0, frame.height, dst, dstStride);
            buffers.push_back(std::move(buf));
        }
        for (std::int64_t j = last; j >= first; --j) {
            if (isCancelled && isCancelled()) {
                SPDLOG_INFO("ReverseEncodeJob: cancelled (emit) at frame {}", emitted);
                return fail(ReverseResult::Cancelled);
            }
            const std::vector<std::uint8_t>& buf = buffers[static_cast<std::size_t>(j - first)];
            if (buf.empty())
                continue;
            std::uint8_t* planes[4] = {};
            int strides[4] = {};
            av_image_fill_arrays(planes, strides, buf.data(), AV_PIX_FMT_YUV420P, plan.width, plan.height, 1);
            if (const int e = st.venc.encodeYuv420(
                    emitted, planes[0], planes[1], planes[2], strides[0], strides[1], strides[2], sink);
                e < 0) {
                SPDLOG_ERROR("ReverseEncodeJob: encodeYuv420 failed: {}", e);
                return fail(ReverseResult::EncodeFailed);
            }
            if (writeError != 0)
                return fail(ReverseResult::MuxWriteFailed);
            ++emitted;
            prog.framesEmitted = static_cast<std::int32_t>(emitted);
            prog.doneUs = emitted * plan.frameDurUs;
            if (progress) {
                const std::int64_t ms
                    = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                          .count();
                if (ms - lastReportMs >= 1000) {
                    lastReportMs = ms;
                    progress(prog);
                }
            }
        }
        last = first - 1;
    }
    buffers.clear();

    st.venc.flush(sink);
    if (writeError != 0)
        return fail(ReverseResult::MuxWriteFailed);
    // Without its trailer the MP4 cannot be read: a failed trailer is a failed bake.
    const int trailer = st.muxer.close();
    st.freeScaler();
    if (emitted == 0) {
        SPDLOG_ERROR("ReverseEncodeJob: produced zero frames for '{}'", input.sourcePath);
        removeIfExists(tmpPath);
        return ReverseResult::EncodeFailed;
    }
    if (trailer < 0) {
        SPDLOG_ERROR("ReverseEncodeJob: finishing '{}' failed: {}", tmpPath, trailer);
        removeIfExists(tmpPath);
        return ReverseResult::MuxWriteFailed;
    }
    if (progress)
        progress(prog);
    SPDLOG_INFO("ReverseEncodeJob: done '{}' ({} frames)", output.outputPath, emitted);
    return ReverseResult::Ok;
}

} // namespace kx::reverse
