// Export pipeline: set-up of the muxer, the video encoder (with the zero-copy decision), the audio
// encoder and the cover art, in that order.

#include "av/HwDevicePool.h"
#include "av/HwEncoderProbe.h"
#include "export/CoverBake.h"
#include "export/ExportInternal.h"
#include "export/ExportPipelineRun.h"
#include "export/ExportPipelineState.h"

#include <spdlog/spdlog.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cstdlib>

namespace kx {

namespace {

constexpr const char* kNvenc = "h264_nvenc";

std::vector<std::string> encoderChain(const ExportConfig& config)
{
    if (config.codecPreference.empty())
        return { "libopenh264" };
    return config.codecPreference;
}

// Decides the zero-copy CUDA path; returns the chain to open.
std::vector<std::string> decideZeroCopy(ExportRun& run, std::vector<std::string> chain)
{
    ExportPipelineState& st = run.state;
    const char* env = std::getenv("KX_EXPORT_ZERO_COPY");
    if (detail::envSwitchIsOff(env)) {
        spdlog::info("ExportPipeline: zero-copy CUDA NVENC disabled via env KX_EXPORT_ZERO_COPY={}", env);
        return chain;
    }
    if (std::find(chain.begin(), chain.end(), kNvenc) == chain.end()) {
        spdlog::debug("ExportPipeline: zero-copy CUDA NVENC skipped (h264_nvenc not in codec preference chain)");
        return chain;
    }
    const bool cudaInput = HwEncoderProbe::instance().cudaInputSupported();
    AVBufferRef* device = cudaInput ? av::sharedDevice(AV_HWDEVICE_TYPE_CUDA) : nullptr;
    if (!cudaInput || !device) {
        spdlog::info("ExportPipeline: zero-copy CUDA NVENC unavailable (cuda_input={} cuda_dev={}); using sw "
                     "sws_scale path",
            cudaInput, device != nullptr);
        return chain;
    }
    const int r = st.cudaGraph.init(run.config.width, run.config.height, run.config.fps, device);
    if (r < 0) {
        spdlog::warn(
            "ExportPipeline: zero-copy CUDA graph init failed ({}); falling back to sw sws_scale for this run", r);
        return chain;
    }
    st.videoEncoder.setHwFramesContext(st.cudaGraph.hwFramesContext(), AV_PIX_FMT_CUDA);
    run.zeroCopy = true;
    return detail::preferCodec(std::move(chain), kNvenc);
}

// Every frame reaches the encoder as limited-range BT.709 (the renderer's NV12 readback, the
// software RGBA conversion and the cover bake); the stream says so, so that players do not guess
// BT.601 for small canvases.
void tagBt709(AVCodecContext* ctx)
{
    if (!ctx)
        return;
    ctx->color_primaries = AVCOL_PRI_BT709;
    ctx->color_trc = AVCOL_TRC_BT709;
    ctx->colorspace = AVCOL_SPC_BT709;
    ctx->color_range = AVCOL_RANGE_MPEG;
}

int setUpVideoEncoder(ExportRun& run)
{
    ExportPipelineState& st = run.state;
    const ExportConfig& c = run.config;
    AVVideoEncoder::Config& vc = st.videoEncoder.config;
    vc.width = c.width;
    vc.height = c.height;
    vc.fps = c.fps;
    vc.bitRate = c.videoBitRate;
    vc.timeBaseNum = 0;
    vc.timeBaseDen = 0;
    vc.gopSize = c.gopSize;
    vc.maxBFrames = 0;
    vc.constrainPeak = true;
    vc.nv12Input = run.gpuNv12;

    const std::vector<std::string> chain = decideZeroCopy(run, encoderChain(c));
    if (const int r = st.videoEncoder.open(chain); r != 0) {
        spdlog::error("ExportPipeline: venc.open failed: {}", r);
        return export_result::kEncoderFail;
    }
    spdlog::info("ExportPipeline: video encoder = {} ({}x{}@{}fps, {} bps)", st.videoEncoder.codecName(), c.width,
        c.height, c.fps, c.videoBitRate);
    if (run.zeroCopy && st.videoEncoder.codecName() != kNvenc) {
        spdlog::warn("ExportPipeline: zero-copy CUDA graph built but encoder chain selected '{}' instead of {}; "
                     "retrying NVENC with SW YUV420P input (no CUDA frames)",
            st.videoEncoder.codecName(), kNvenc);
        run.zeroCopy = false;
        st.cudaGraph.reset();
        st.videoEncoder.close();
        st.videoEncoder.setHwFramesContext(nullptr, -1);
        if (st.videoEncoder.open(chain) != 0) {
            spdlog::error("ExportPipeline: venc re-open (SW input) failed");
            return export_result::kEncoderFail;
        }
        spdlog::info("ExportPipeline: encoder re-opened without CUDA frames: {}", st.videoEncoder.codecName());
    } else if (run.zeroCopy) {
        spdlog::info("ExportPipeline: zero-copy CUDA NVENC engaged (GL-shader-RGBA->NV12 -> hwupload_cuda -> nvenc; "
                     "Option B)");
    }
    st.videoEncoderName = st.videoEncoder.codecName();
    tagBt709(st.videoEncoder.codecContext());
    st.videoStream = st.muxer.addStream(st.videoEncoder.codecContext());
    return st.videoStream < 0 ? export_result::kMuxerSetupFail : 0;
}

} // namespace

int setUpExportOutput(ExportRun& run)
{
    ExportPipelineState& st = run.state;
    const ExportConfig& c = run.config;
    if (const int r = st.muxer.init(c.outputPath, ""); r != 0) {
        spdlog::error("ExportPipeline: muxer.init({}) failed: {}", c.outputPath, r);
        return export_result::kMuxerSetupFail;
    }
    if (!c.audioOnly) {
        if (const int r = setUpVideoEncoder(run); r != 0)
            return r;
    }
    if (run.withAudio) {
        AVAudioEncoder::Config ac;
        ac.sampleRate = c.audioSampleRate;
        ac.channels = c.audioChannels;
        ac.bitRate = c.audioBitRate;
        ac.codec = c.audioOnly ? AVAudioEncoder::Codec::Mp3 : AVAudioEncoder::Codec::Aac;
        st.audioEncoder.config = ac;
        if (const int r = st.audioEncoder.open(); r != 0) {
            spdlog::error("ExportPipeline: aenc.open failed: {}", r);
            return export_result::kAudioEncoderFail;
        }
        st.audioStream = st.muxer.addStream(st.audioEncoder.codecContext());
        if (st.audioStream < 0)
            return export_result::kMuxerSetupFail;
    }
    if (!c.audioOnly) {
        std::vector<std::uint8_t> jpeg;
        if (!c.coverPath.empty())
            encodeCoverArtJpeg(
                c.coverPath, c.width, c.height, c.projectCanvasWidth, c.projectCanvasHeight, c.fitMode, jpeg);
        else
            jpeg = c.coverJpeg;
        if (!jpeg.empty())
            st.muxer.addCoverArt(jpeg, c.width, c.height);
    }
    if (const int r = st.muxer.open(); r != 0) {
        spdlog::error("ExportPipeline: muxer.open failed: {}", r);
        return export_result::kMuxerSetupFail;
    }
    return 0;
}

} // namespace kx
