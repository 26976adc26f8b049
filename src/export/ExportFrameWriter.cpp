// Readback, encode and packet writers of an export run, and its abort guard.

#include "export/ExportFrameWriter.h"

#include "export/ExportConfig.h"
#include "export/ExportInternal.h"
#include "export/ExportPipelineState.h"

#include <spdlog/spdlog.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/packet.h>
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <exception>

namespace kx {

namespace {

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <class F> void guarded(const char* step, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        spdlog::warn("ExportPipeline: abortCleanup step '{}' threw: {}", step, e.what());
    } catch (...) {
        spdlog::warn("ExportPipeline: abortCleanup step '{}' threw", step);
    }
}

void borrowNothing(void*, std::uint8_t*)
{
}

} // namespace

SwsContext* makeRgbaToYuvScaler(int width, int height)
{
    SwsContext* sws = sws_alloc_context();
    if (!sws)
        return nullptr;
    const int threads = std::clamp(av_cpu_count(), 1, 8);
    av_opt_set_int(sws, "srcw", width, 0);
    av_opt_set_int(sws, "srch", height, 0);
    av_opt_set_pixel_fmt(sws, "src_format", AV_PIX_FMT_RGBA, 0);
    av_opt_set_int(sws, "dstw", width, 0);
    av_opt_set_int(sws, "dsth", height, 0);
    av_opt_set_pixel_fmt(sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(sws, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(sws, "threads", threads, 0);
    if (sws_init_context(sws, nullptr, nullptr) < 0) {
        sws_freeContext(sws);
        return nullptr;
    }
    // Limited-range BT.709, matching the renderer's NV12 readback.
    const int* coeffs = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws, coeffs, 1, coeffs, 0, 0, 1 << 16, 1 << 16);
    return sws;
}

ExportFrameWriter::ExportFrameWriter(ExportPipelineState& state, int width, int height)
    : m_state(state)
    , m_width(width)
    , m_height(height)
{
}

ExportFrameWriter::~ExportFrameWriter()
{
    sws_freeContext(m_sws);
}

int ExportFrameWriter::afterEncode(int r, int frameIndex, const char* what)
{
    if (r < 0) {
        spdlog::error("ExportPipeline: video encode ({}) failed at frame {}: {} ({})", what, frameIndex, r,
            detail::describeMemoryUsage());
        return detail::encoderErrorToResult(r);
    }
    if (muxError != 0)
        return export_result::kMuxWriteFail;
    ++framesEncoded;
    encodedAny = true;
    return 0;
}

int ExportFrameWriter::writeNv12Frame(int frameIndex, bool usePrefilled)
{
    const std::uint8_t* data = nullptr;
    if (usePrefilled) {
        data = prefilledNv12.data();
    } else {
        const std::int64_t t0 = nowNs();
        const int r = m_state.renderer.readNv12(&m_state.nv12Readback);
        if (r != 0) {
            spdlog::warn("ExportPipeline: readNv12 failed at frame {} ({}); using RGBA readback + sws_scale for the "
                         "rest of this export",
                frameIndex, r);
            gpuNv12Readback = false;
            return 1;
        }
        readbackNs += nowNs() - t0;
        data = m_state.nv12Readback.data();
    }
    const std::int64_t t1 = nowNs();
    const int r = m_state.videoEncoder.encodeNv12(frameIndex, data, videoSink());
    videoEncodeNs += nowNs() - t1;
    return afterEncode(r, frameIndex, "NV12");
}

int ExportFrameWriter::writeRgbaFrame(int frameIndex)
{
    const std::int64_t t0 = nowNs();
    const int r = m_state.renderer.readRgba(&m_state.rgbaReadback);
    if (r != 0) {
        spdlog::error("ExportPipeline: readRgba failed at frame {}: {}", frameIndex, r);
        return r == -10 ? export_result::kGpuOutOfMemory : export_result::kRendererFail;
    }
    readbackNs += nowNs() - t0;
    if (m_state.rgbaReadback.size() < static_cast<std::size_t>(m_width) * m_height * 4) {
        spdlog::error("ExportPipeline: readRgba gave {} bytes at frame {}", m_state.rgbaReadback.size(), frameIndex);
        return export_result::kRendererFail;
    }
    return encodeRgba(frameIndex, m_state.rgbaReadback.data(), m_width * 4);
}

int ExportFrameWriter::convertRgba(int frameIndex, const std::uint8_t* rgba, int stride)
{
    const std::int64_t t0 = nowNs();
    if (!m_sws) {
        m_sws = makeRgbaToYuvScaler(m_width, m_height);
        if (!m_sws) {
            spdlog::error("ExportPipeline: sws_getContext RGBA->YUV420P failed ({}x{})", m_width, m_height);
            return export_result::kRendererFail;
        }
    }
    if (m_state.planeY.size() < static_cast<std::size_t>(m_width) * m_height)
        m_state.sizePlanes(m_width, m_height);
    // Frames that borrow the buffers (no copy, no ownership), so that the scaler can run its
    // slice threads through sws_scale_frame.
    AVFrame* src = av_frame_alloc();
    AVFrame* dst = av_frame_alloc();
    int r = (src && dst) ? 0 : AVERROR(ENOMEM);
    if (r == 0) {
        src->format = AV_PIX_FMT_RGBA;
        src->width = m_width;
        src->height = m_height;
        src->data[0] = const_cast<std::uint8_t*>(rgba);
        src->linesize[0] = stride;
        src->buf[0] = av_buffer_create(src->data[0], static_cast<std::size_t>(stride) * m_height, &borrowNothing,
            nullptr, AV_BUFFER_FLAG_READONLY);
        dst->format = AV_PIX_FMT_YUV420P;
        dst->width = m_width;
        dst->height = m_height;
        dst->data[0] = m_state.planeY.data();
        dst->data[1] = m_state.planeU.data();
        dst->data[2] = m_state.planeV.data();
        dst->linesize[0] = m_state.strideY;
        dst->linesize[1] = m_state.strideU;
        dst->linesize[2] = m_state.strideV;
        dst->buf[0] = av_buffer_create(m_state.planeY.data(), m_state.planeY.size(), &borrowNothing, nullptr, 0);
        dst->buf[1] = av_buffer_create(m_state.planeU.data(), m_state.planeU.size(), &borrowNothing, nullptr, 0);
        dst->buf[2] = av_buffer_create(m_state.planeV.data(), m_state.planeV.size(), &borrowNothing, nullptr, 0);
        if (!src->buf[0] || !dst->buf[0] || !dst->buf[1] || !dst->buf[2])
            r = AVERROR(ENOMEM);
    }
    if (r == 0)
        r = sws_scale_frame(m_sws, dst, src);
    av_frame_free(&src);
    av_frame_free(&dst);
    if (r < 0) {
        spdlog::error("ExportPipeline: sws_scale failed at frame {}: {}", frameIndex, r);
        return export_result::kRendererFail;
    }
    yuvConvertNs += nowNs() - t0;
    return 0;
}

int ExportFrameWriter::encodeRgba(int frameIndex, const std::uint8_t* rgba, int stride)
{
    if (const int r = convertRgba(frameIndex, rgba, stride); r != 0)
        return r;
    const std::int64_t t1 = nowNs();
    const int r = m_state.videoEncoder.encodeYuv420(frameIndex, m_state.planeY.data(), m_state.planeU.data(),
        m_state.planeV.data(), m_state.strideY, m_state.strideU, m_state.strideV, videoSink());
    videoEncodeNs += nowNs() - t1;
    return afterEncode(r, frameIndex, "YUV420P");
}

int ExportFrameWriter::encodeYuv420(int frameIndex, const VideoFrameYuv420& frame)
{
    const std::int64_t t1 = nowNs();
    const int r = m_state.videoEncoder.encodeYuv420(frameIndex, frame.y.data(), frame.u.data(), frame.v.data(),
        frame.strideY, frame.strideU, frame.strideV, videoSink());
    videoEncodeNs += nowNs() - t1;
    return afterEncode(r, frameIndex, "YUV420P");
}

void ExportFrameWriter::writePacket(AVPacket* packet, int stream, bool video)
{
    if (muxError != 0 || !packet)
        return;
    const AVCodecContext* ctx = video ? m_state.videoEncoder.codecContext() : m_state.audioEncoder.codecContext();
    packet->stream_index = stream;
    if (ctx)
        av_packet_rescale_ts(packet, ctx->time_base, m_state.muxer.streamTimeBase(stream));
    const int r = m_state.muxer.writePacket(packet);
    if (r < 0) {
        if (video)
            spdlog::error("ExportPipeline: mux write (video) failed: {}", r);
        else
            spdlog::error("ExportPipeline: mux write (audio) failed: {}", r);
        muxError = r;
    }
}

void ExportFrameWriter::writeVideoPacket(AVPacket* packet)
{
    writePacket(packet, m_state.videoStream, true);
}

void ExportFrameWriter::writeAudioPacket(AVPacket* packet)
{
    writePacket(packet, m_state.audioStream, false);
}

PacketCallback ExportFrameWriter::videoSink()
{
    return [this](AVPacket* p) { writeVideoPacket(p); };
}

PacketCallback ExportFrameWriter::audioSink()
{
    return [this](AVPacket* p) { writeAudioPacket(p); };
}

void ExportFrameWriter::abortCleanup()
{
    if (finished)
        return;
    if (!renderOnly) {
        const PacketCallback discard = [](AVPacket*) {};
        guarded("video flush", [&] { m_state.videoEncoder.flush(discard); });
        guarded("audio flush", [&] { m_state.audioEncoder.flush(discard); });
        guarded("muxer close", [&] { m_state.muxer.close(); });
    }
    guarded("renderer shutdown", [&] { m_state.renderer.shutdown(); });
    guarded("media cache", [&] { m_state.mediaCache.clear(); });
    guarded("video slots", [&] { m_state.videoSlots.clear(); });
    guarded("text caches", [&] {
        if (m_state.textRasterizer)
            m_state.textRasterizer->clearCache();
    });
    guarded("scaler", [&] {
        sws_freeContext(m_sws);
        m_sws = nullptr;
    });
    finished = true;
}

} // namespace kx
