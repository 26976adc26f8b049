// Export pipeline: the frame loop and the orderly finish.
//
// Each frame is composed on the offscreen renderer from the layers active at its time, read back and
// encoded (or handed to the frame sink in render-only runs); the frame's audio block is encoded
// alongside. The baked cover replaces frames 0 and 1.

#include "export/ExportAudioMix.h"
#include "export/ExportFrameAssembly.h"
#include "export/ExportInternal.h"
#include "export/ExportPipelineRun.h"
#include "export/ExportPipelineState.h"
#include "render/compositor/LayerStack.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

namespace kx {

namespace {

constexpr int kCoverFrames = 2;
constexpr std::int64_t kMemoryFloorBytes = 256LL << 20;
constexpr int kMemoryCheckInterval = 30; // frames

// Memory the system can still give this process: the commit headroom where the commit limit is
// enforced (strict overcommit), otherwise the available memory; -1 when unknown.
std::int64_t memoryHeadroomBytes()
{
    std::ifstream mode("/proc/sys/vm/overcommit_memory");
    int m = 0;
    if (mode >> m && m == 2)
        return detail::availableCommitBytes();
    std::ifstream info("/proc/meminfo");
    std::string key;
    std::int64_t kb = 0;
    std::string unit;
    while (info >> key >> kb) {
        std::getline(info, unit);
        if (key == "MemAvailable:")
            return kb * 1024;
    }
    return -1;
}

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Composes the frame at t from every layer active there.
int composeFrame(ExportRun& run, std::int64_t t)
{
    ExportPipelineState& st = run.state;
    const std::int64_t t0 = nowNs();
    LayerStack stack;
    if (run.assembler->assemble(t, stack) < 0) {
        spdlog::error("ExportPipeline: source '{}' failed mid-export at t={}us", run.assembler->failedPath(), t);
        return export_result::kRendererFail;
    }
    const std::int64_t t1 = nowNs();
    run.decodeNs += run.assembler->lastDecodeNs();
    int r = st.renderer.renderClear();
    if (r == 0)
        r = st.compositor.compose(stack);
    st.renderer.releaseFramePlates();
    run.composeNs += (t1 - t0 - run.assembler->lastDecodeNs()) + (nowNs() - t1);
    if (r != 0)
        spdlog::error("ExportPipeline: compose failed at t={}us: {}", t, r);
    return r == 0 ? 0 : export_result::kRendererFail;
}

int encodeVideoFrame(ExportRun& run, int frame)
{
    ExportFrameWriter& w = run.writer;
    const bool cover = frame < kCoverFrames && run.coverFrame.width > 0;
    if (cover && w.gpuNv12Readback && !w.prefilledNv12.empty())
        return w.writeNv12Frame(frame, true);
    if (cover)
        return w.encodeYuv420(frame, run.coverFrame);
    if (w.gpuNv12Readback) {
        const int r = w.writeNv12Frame(frame, false);
        if (r != 1)
            return r;
    }
    return w.writeRgbaFrame(frame);
}

int renderOnlyFrame(ExportRun& run, int frame, ExportRenderedFrame& out)
{
    ExportPipelineState& st = run.state;
    const int W = run.config.width;
    const int H = run.config.height;
    out.frameIndex = frame;
    out.width = W;
    out.height = H;
    if (run.config.renderOnlyNv12) {
        const std::int64_t t0 = nowNs();
        const int rn = st.renderer.readNv12(&st.nv12Readback);
        run.writer.readbackNs += nowNs() - t0;
        if (rn != 0)
            return export_result::kRendererFail;
        const std::size_t luma = static_cast<std::size_t>(W) * H;
        out.nv12 = true;
        out.y.assign(st.nv12Readback.begin(), st.nv12Readback.begin() + static_cast<std::ptrdiff_t>(luma));
        out.u.assign(st.nv12Readback.begin() + static_cast<std::ptrdiff_t>(luma), st.nv12Readback.end());
        return 0;
    }
    const std::int64_t t0 = nowNs();
    const int rr = st.renderer.readRgba(&st.rgbaReadback);
    run.writer.readbackNs += nowNs() - t0;
    if (rr != 0)
        return rr == -10 ? export_result::kGpuOutOfMemory : export_result::kRendererFail;
    if (const int r = run.writer.convertRgba(frame, st.rgbaReadback.data(), W * 4); r != 0)
        return r;
    out.y = st.planeY;
    out.u = st.planeU;
    out.v = st.planeV;
    return 0;
}

// The frame's mixed audio block from the cursor to the frame's end.
int produceAudio(ExportRun& run, int frame, std::vector<std::int16_t>* block)
{
    const ExportConfig& c = run.config;
    const std::int64_t t0 = nowNs();
    const std::int64_t target = std::min<std::int64_t>(run.totalSamples, (frame + 1LL) * c.audioSampleRate / c.fps);
    const std::int64_t n = std::min<std::int64_t>(target - run.audioCursor, run.samplesPerFrameCap);
    int r = 0;
    if (n > 0) {
        run.audioMixer->mix(run.audioCursor, static_cast<int>(n), run.audioOut);
        if (block)
            *block = run.audioOut;
        else
            r = run.state.audioEncoder.encodePcm(
                run.audioCursor, run.audioOut.data(), static_cast<int>(n), run.writer.audioSink());
        run.audioCursor += n;
    }
    run.audioMixNs += nowNs() - t0;
    if (r < 0) {
        spdlog::error("ExportPipeline: audio encode failed at frame {}: {}", frame, r);
        return export_result::kAudioEncoderFail;
    }
    return run.writer.muxError != 0 ? export_result::kMuxWriteFail : 0;
}

int finish(ExportRun& run)
{
    ExportPipelineState& st = run.state;
    ExportFrameWriter& w = run.writer;
    if (!run.config.renderOnly) {
        if (st.videoEncoder.isOpen()) {
            const std::int64_t t0 = nowNs();
            const int r = st.videoEncoder.flush(w.videoSink());
            w.videoEncodeNs += nowNs() - t0;
            if (r < 0) {
                spdlog::error("ExportPipeline: video flush failed: {}", r);
                return detail::encoderErrorToResult(r);
            }
        }
        if (run.withAudio && st.audioEncoder.flush(w.audioSink()) < 0)
            return export_result::kAudioEncoderFail;
        if (w.muxError != 0)
            return export_result::kMuxWriteFail;
        if (st.muxer.close() < 0)
            return export_result::kMuxWriteFail;
    }
    w.finished = true;
    st.videoEncoder.close();
    st.audioEncoder.close();
    st.renderer.shutdown();
    st.mediaCache.clear();
    st.videoSlots.clear();
    if (st.textRasterizer)
        st.textRasterizer->clearCache();
    // Render-only runs encode nothing: their figures are per frame rendered.
    const int frames = run.config.renderOnly ? run.framesRendered : w.framesEncoded;
    spdlog::info("ExportPipeline: phase breakdown: decode={} compose={} readback={} yuv={} encode={} audio={}",
        detail::formatPhaseTime(frames, run.decodeNs), detail::formatPhaseTime(frames, run.composeNs),
        detail::formatPhaseTime(frames, w.readbackNs), detail::formatPhaseTime(frames, w.yuvConvertNs),
        detail::formatPhaseTime(frames, w.videoEncodeNs), detail::formatPhaseTime(frames, run.audioMixNs));
    return run.cancelled ? export_result::kCancelled : export_result::kOk;
}

} // namespace

namespace {
int runFrameLoop(ExportRun& run, const ExportPipeline::Progress& progress);
} // namespace

int runExportFrames(ExportRun& run, const ExportPipeline::Progress& progress)
{
    const ExportConfig& c = run.config;
    ExportFrameAssembler assembler(
        c, run.state.mediaCache, run.state.textRasterizer.get(), run.state.titleCompositor.get());
    ExportAudioMixer mixer(c, run.state.mediaCache, &run.state.voiceEffects);
    assembler.setRenderer(&run.state.renderer);
    run.assembler = &assembler;
    run.audioMixer = &mixer;
    const int result = runFrameLoop(run, progress);
    run.assembler = nullptr;
    run.audioMixer = nullptr;
    return result;
}

namespace {

int runFrameSteps(ExportRun& run, const ExportPipeline::Progress& progress);

// A source that fails mid-export and the memory watch stop the loop like a cancel does: what was
// encoded is flushed and the file is closed with its trailer, then the run reports the error.
int runFrameLoop(ExportRun& run, const ExportPipeline::Progress& progress)
{
    const int r = runFrameSteps(run, progress);
    if (r == export_result::kRendererFail || r == export_result::kOutOfMemory) {
        if (const int f = finish(run); f != export_result::kOk)
            spdlog::error("ExportPipeline: closing the file after error {} failed: {}", r, f);
        return r;
    }
    return r == 0 ? finish(run) : r;
}

int runFrameSteps(ExportRun& run, const ExportPipeline::Progress& progress)
{
    const ExportConfig& c = run.config;
    for (std::int64_t f = run.firstFrame; f < run.endFrame; ++f) {
        const int frame = static_cast<int>(f);
        const std::int64_t t = f * 1000000 / c.fps;
        run.state.currentOutputUs = t;
        if ((f - run.firstFrame) % kMemoryCheckInterval == 0) {
            const std::int64_t headroom = memoryHeadroomBytes();
            if (headroom >= 0 && headroom < kMemoryFloorBytes) {
                spdlog::error(
                    "ExportPipeline: memory low at frame {} ({}); stopping", frame, detail::describeMemoryUsage());
                return export_result::kOutOfMemory;
            }
        }
        if (!c.audioOnly) {
            const bool cover = !c.renderOnly && frame < kCoverFrames && run.coverFrame.width > 0;
            if (!cover) {
                if (const int r = composeFrame(run, t); r != 0)
                    return r;
            }
            if (c.renderOnly) {
                ExportRenderedFrame out;
                if (const int r = renderOnlyFrame(run, frame, out); r != 0)
                    return r;
                if (run.withAudio)
                    produceAudio(run, frame, &out.audio);
                ++run.framesRendered;
                if (c.frameSink && !c.frameSink(std::move(out))) {
                    run.cancelled = true;
                    break;
                }
                continue;
            }
            if (const int r = encodeVideoFrame(run, frame); r != 0)
                return r;
        }
        if (run.withAudio) {
            if (const int r = produceAudio(run, frame, nullptr); r != 0)
                return r;
        }
        if (progress) {
            const double elapsed
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.started).count();
            if (!progress(frame, static_cast<int>(run.totalFrames), elapsed)) {
                run.cancelled = true;
                break;
            }
        }
    }
    return 0;
}

} // namespace

} // namespace kx
