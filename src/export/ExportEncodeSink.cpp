// The parallel export's encode sink: encoder and muxer set-up, per-frame encode, flush.

#include "export/ExportEncodeSink.h"

#include "av/AVAudioEncoder.h"
#include "av/AVMuxer.h"
#include "av/AVVideoEncoder.h"
#include "av/HwDevicePool.h"
#include "av/HwEncoderProbe.h"
#include "core/media/VideoFrameYuv420.h"
#include "export/CoverBake.h"
#include "export/CudaUploadGraph.h"
#include "export/ExportInternal.h"

#include <spdlog/spdlog.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace kx {

namespace {

constexpr const char* kNvenc = "h264_nvenc";

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Members are declared so that destruction runs: cover buffers, packet writers, CUDA graph, audio
// encoder, video encoder, muxer (reverse order of declaration).
struct ExportEncodeSink::State {
    AVMuxer muxer;
    AVVideoEncoder venc;
    AVAudioEncoder aenc;
    CudaUploadGraph cudaGraph;
    PacketCallback videoPacketWriter;
    PacketCallback audioPacketWriter;
    VideoFrameYuv420 coverFrame;
    std::vector<std::uint8_t> coverNv12;
    int videoStream = -1;
    int audioStream = 0;
    bool zeroCopy = false;
    bool hasAudio = false;
    bool audioOnly = false;
    bool opened = false;
    int muxError = 0;
    int stickyError = 0;
    int framesEncoded = 0;
    int width = 0;
    int height = 0;
    int fps = 30;
    std::int64_t videoEncodeNs = 0;
    std::int64_t audioEncodeNs = 0;
    std::string videoEncoderName;

    ~State()
    {
        coverNv12.clear();
        coverFrame = {};
        videoPacketWriter = nullptr;
        audioPacketWriter = nullptr;
        cudaGraph.reset();
    }

    void writePacket(AVPacket* packet, bool video)
    {
        if (muxError != 0 || !packet)
            return;
        const int stream = video ? videoStream : audioStream;
        const AVCodecContext* ctx = video ? venc.codecContext() : aenc.codecContext();
        packet->stream_index = stream;
        if (ctx)
            av_packet_rescale_ts(packet, ctx->time_base, muxer.streamTimeBase(stream));
        const int r = muxer.writePacket(packet);
        if (r < 0) {
            if (video)
                spdlog::error("ExportEncodeSink: mux write (video) failed: {}", r);
            else
                spdlog::error("ExportEncodeSink: mux write (audio) failed: {}", r);
            muxError = r;
        }
    }

    int fail(int code)
    {
        stickyError = code;
        return code;
    }

    void decideZeroCopy(const ExportConfig& c)
    {
        if (detail::envSwitchIsOff(std::getenv("KX_EXPORT_ZERO_COPY")))
            return;
        const auto& chain = c.codecPreference;
        if (std::find(chain.begin(), chain.end(), kNvenc) == chain.end())
            return;
        if (!HwEncoderProbe::instance().cudaInputSupported())
            return;
        AVBufferRef* device = av::sharedDevice(AV_HWDEVICE_TYPE_CUDA);
        if (!device)
            return;
        if (const int r = cudaGraph.init(width, height, fps, device); r < 0) {
            spdlog::warn("ExportEncodeSink: CUDA graph init failed ({}); using sw path", r);
            return;
        }
        venc.setHwFramesContext(cudaGraph.hwFramesContext(), AV_PIX_FMT_CUDA);
        zeroCopy = true;
    }

    int openVideo(const ExportConfig& c)
    {
        AVVideoEncoder::Config& vc = venc.config;
        vc.width = c.width;
        vc.height = c.height;
        vc.fps = c.fps;
        vc.bitRate = c.videoBitRate;
        vc.gopSize = 0;
        vc.maxBFrames = 0;
        vc.constrainPeak = true;
        vc.nv12Input = false;
        decideZeroCopy(c);
        if (const int r = venc.open(c.codecPreference); r != 0) {
            spdlog::error("ExportEncodeSink: venc.open failed: {}", r);
            return export_result::kEncoderFail;
        }
        videoEncoderName = venc.codecName();
        spdlog::info("ExportEncodeSink: video encoder={} ({}x{}@{}fps, {}bps)", videoEncoderName, width, height, fps,
            c.videoBitRate);
        if (zeroCopy && videoEncoderName != kNvenc) {
            spdlog::warn("ExportEncodeSink: CUDA built but encoder='{}' != {}; tearing down, using sw",
                videoEncoderName, kNvenc);
            zeroCopy = false;
            cudaGraph.reset();
        }
        // The same stream tags as the sequential export: limited-range BT.709.
        if (AVCodecContext* ctx = venc.codecContext()) {
            ctx->color_primaries = AVCOL_PRI_BT709;
            ctx->color_trc = AVCOL_TRC_BT709;
            ctx->colorspace = AVCOL_SPC_BT709;
            ctx->color_range = AVCOL_RANGE_MPEG;
        }
        videoStream = muxer.addStream(venc.codecContext());
        return videoStream < 0 ? export_result::kMuxerSetupFail : 0;
    }
};

ExportEncodeSink::ExportEncodeSink()
    : m_state(std::make_unique<State>())
{
}

ExportEncodeSink::~ExportEncodeSink() = default;

int ExportEncodeSink::open(const ExportConfig& c, int /*totalFrames*/)
{
    State& s = *m_state;
    if (s.opened) {
        spdlog::error("ExportEncodeSink::open called twice");
        return export_result::kInvalidConfig;
    }
    s.opened = true;
    s.width = c.width;
    s.height = c.height;
    s.fps = c.fps;
    s.audioOnly = c.audioOnly;
    s.hasAudio = c.includeAudio || c.audioOnly;
    s.videoPacketWriter = [&s](AVPacket* p) { s.writePacket(p, true); };
    s.audioPacketWriter = [&s](AVPacket* p) { s.writePacket(p, false); };
    if (const int r = s.muxer.init(c.outputPath, ""); r != 0) {
        spdlog::error("ExportEncodeSink: muxer.init({}) failed: {}", c.outputPath, r);
        return export_result::kMuxerSetupFail;
    }
    if (!s.audioOnly) {
        if (const int r = s.openVideo(c); r != 0)
            return r;
    }
    if (s.hasAudio) {
        AVAudioEncoder::Config ac;
        ac.sampleRate = c.audioSampleRate;
        ac.channels = c.audioChannels;
        ac.bitRate = c.audioBitRate;
        ac.codec = s.audioOnly ? AVAudioEncoder::Codec::Mp3 : AVAudioEncoder::Codec::Aac;
        s.aenc.config = ac;
        if (const int r = s.aenc.open(); r != 0) {
            spdlog::error("ExportEncodeSink: aenc.open failed: {}", r);
            return export_result::kAudioEncoderFail;
        }
        s.audioStream = s.muxer.addStream(s.aenc.codecContext());
        if (s.audioStream < 0)
            return export_result::kMuxerSetupFail;
    }
    if (!s.audioOnly) {
        std::vector<std::uint8_t> jpeg;
        if (!c.coverPath.empty())
            encodeCoverArtJpeg(
                c.coverPath, s.width, s.height, c.projectCanvasWidth, c.projectCanvasHeight, c.fitMode, jpeg);
        else
            jpeg = c.coverJpeg;
        if (!jpeg.empty())
            s.muxer.addCoverArt(jpeg, s.width, s.height);
    }
    if (const int r = s.muxer.open(); r != 0) {
        spdlog::error("ExportEncodeSink: muxer.open failed: {}", r);
        return export_result::kMuxerSetupFail;
    }
    if (!c.coverPath.empty() && !s.audioOnly)
        bakeCoverFrame(c.coverPath, s.width, s.height, c.projectCanvasWidth, c.projectCanvasHeight, c.fitMode,
            s.zeroCopy, s.coverFrame, s.zeroCopy ? &s.coverNv12 : nullptr);
    return 0;
}

int ExportEncodeSink::pushFrame(ExportRenderedFrame& f)
{
    State& s = *m_state;
    if (s.stickyError != 0)
        return s.stickyError;
    if (s.muxError != 0)
        return s.fail(export_result::kMuxWriteFail);
    const int index = static_cast<int>(f.frameIndex);
    const bool hasPicture = !s.audioOnly && !f.y.empty();
    if (hasPicture && f.nv12) {
        std::vector<std::uint8_t> packed;
        const std::uint8_t* bytes = nullptr;
        if (index < 2 && !s.coverNv12.empty()) {
            bytes = s.coverNv12.data();
        } else {
            packed.reserve(f.y.size() + f.u.size());
            packed.insert(packed.end(), f.y.begin(), f.y.end());
            packed.insert(packed.end(), f.u.begin(), f.u.end());
            bytes = packed.data();
        }
        const std::int64_t t0 = nowNs();
        if (!s.zeroCopy) {
            spdlog::error("ExportEncodeSink: NV12 frame {} without the CUDA path", index);
            return s.fail(export_result::kRendererFail);
        }
        AVFrame* hw = nullptr;
        if (const int r = s.cudaGraph.convert(bytes, f.width, f.height, index, &hw); r != 0) {
            spdlog::error("ExportEncodeSink: cudaGraph.convert failed at frame {}: {}", index, r);
            return s.fail(export_result::kRendererFail);
        }
        if (const int r = s.venc.encodeHwFrame(index, hw, s.videoPacketWriter); r != 0) {
            spdlog::error("ExportEncodeSink: encodeHwFrame failed at frame {}: {}", index, r);
            return s.fail(export_result::kEncoderFail);
        }
        s.videoEncodeNs += nowNs() - t0;
        if (s.muxError != 0)
            return s.fail(export_result::kMuxWriteFail);
        ++s.framesEncoded;
    } else if (hasPicture) {
        int strideY = f.width;
        int strideU = f.width / 2;
        int strideV = f.width / 2;
        if (index < 2 && s.coverFrame.width > 0 && f.width == s.coverFrame.width && f.height == s.coverFrame.height) {
            strideY = s.coverFrame.strideY;
            strideU = s.coverFrame.strideU;
            strideV = s.coverFrame.strideV;
            if (index == 0) {
                f.y = s.coverFrame.y;
                f.u = s.coverFrame.u;
                f.v = s.coverFrame.v;
            } else {
                f.y = std::move(s.coverFrame.y);
                f.u = std::move(s.coverFrame.u);
                f.v = std::move(s.coverFrame.v);
                s.coverFrame.width = 0;
            }
        }
        const std::size_t lumaBytes = static_cast<std::size_t>(strideY) * f.height;
        const std::size_t chromaBytes = static_cast<std::size_t>(strideU) * (f.height / 2);
        if (f.y.size() < lumaBytes || f.u.size() < chromaBytes || f.v.size() < chromaBytes) {
            spdlog::error("ExportEncodeSink: frame {} has short planes", index);
            return s.fail(export_result::kRendererFail);
        }
        const std::int64_t t0 = nowNs();
        if (const int r = s.venc.encodeYuv420(
                index, f.y.data(), f.u.data(), f.v.data(), strideY, strideU, strideV, s.videoPacketWriter);
            r != 0) {
            spdlog::error("ExportEncodeSink: encodeYuv420 failed at frame {}: {}", index, r);
            return s.fail(export_result::kEncoderFail);
        }
        s.videoEncodeNs += nowNs() - t0;
        if (s.muxError != 0)
            return s.fail(export_result::kMuxWriteFail);
        ++s.framesEncoded;
    }
    const int channels = std::max(1, s.aenc.config.channels);
    const int sampleCount = static_cast<int>(f.audio.size() / static_cast<std::size_t>(channels));
    if (s.hasAudio && sampleCount > 0) {
        const std::int64_t t0 = nowNs();
        const int r = s.aenc.encodePcm(f.audioStartSample, f.audio.data(), sampleCount, s.audioPacketWriter);
        s.audioEncodeNs += nowNs() - t0;
        if (r < 0) {
            spdlog::error("ExportEncodeSink: audio encode failed at frame {}: {}", index, r);
            return s.fail(export_result::kAudioEncoderFail);
        }
        if (s.muxError != 0)
            return s.fail(export_result::kMuxWriteFail);
    }
    return 0;
}

int ExportEncodeSink::flushAndClose()
{
    State& s = *m_state;
    if (s.stickyError != 0)
        return s.stickyError;
    if (!s.audioOnly) {
        if (const int r = s.venc.flush(s.videoPacketWriter); r < 0) {
            spdlog::error("ExportEncodeSink: video encoder flush failed: {}", r);
            return s.fail(export_result::kEncoderFail);
        }
    }
    if (s.hasAudio) {
        if (const int r = s.aenc.flush(s.audioPacketWriter); r < 0) {
            spdlog::error("ExportEncodeSink: audio encoder flush failed: {}", r);
            return s.fail(export_result::kAudioEncoderFail);
        }
    }
    if (s.muxError != 0)
        return s.fail(export_result::kMuxWriteFail);
    if (const int r = s.muxer.close(); r < 0) {
        spdlog::error("ExportEncodeSink: muxer.close (trailer) failed: {}", r);
        return s.fail(export_result::kMuxWriteFail);
    }
    spdlog::info("ExportEncodeSink: done. frames={} venc={} aenc={}", s.framesEncoded,
        detail::formatPhaseTime(s.framesEncoded, s.videoEncodeNs),
        detail::formatPhaseTime(s.framesEncoded, s.audioEncodeNs));
    return 0;
}

int ExportEncodeSink::framesEncoded() const
{
    return m_state->framesEncoded;
}

bool ExportEncodeSink::zeroCopy() const
{
    return m_state->zeroCopy;
}

const std::string& ExportEncodeSink::videoEncoderName() const
{
    return m_state->videoEncoderName;
}

} // namespace kx
