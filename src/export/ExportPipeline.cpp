// Export pipeline: construction, the opening checks and the preparation of the frame loop.

#include "export/ExportPipeline.h"

#include "av/DecoderHwCandidates.h"
#include "core/audio/voicefx/VoiceEffectsDir.h"
#include "core/media/MediaSourceReader.h"
#include "export/CoverBake.h"
#include "export/ExportInternal.h"
#include "export/ExportPipelineRun.h"
#include "export/ExportPipelineState.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kx {

namespace {

void probeSourceSizes(ExportRun& run)
{
    for (const ExportSegment& s : run.config.segments) {
        if (s.kind != segment_kind::Video || s.sourcePath.empty() || run.sourceSizes.count(s.sourcePath))
            continue;
        std::pair<int, int> size { 0, 0 };
        MediaSourceReader reader;
        if (reader.open(s.sourcePath) == 0) {
            const MediaSourceReader::Info info = reader.info();
            if (info.hasVideo && info.width >= 1 && info.height >= 1)
                size = { info.width, info.height };
        }
        reader.close();
        run.sourceSizes.emplace(s.sourcePath, size);
    }
}

void logSegmentTable(const ExportRun& run)
{
    const ExportConfig& c = run.config;
    spdlog::info("ExportPipeline: {} segment(s), totalSpan={}us ({} frames @ {}fps)", c.segments.size(),
        run.totalSpanUs, run.totalFrames, c.fps);
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
        const ExportSegment& s = c.segments[i];
        if (s.kind == segment_kind::Text) {
            spdlog::info("  seg[{}] kind=Text content=\"{}\" timeline=[{}us,{}us) z={} pos=({:.2f},{:.2f}) pt={:.1f}",
                i, s.content, s.timelineStartUs, s.timelineEndUs, s.zOrder, s.posXNorm, s.posYNorm, s.fontPointSize);
            continue;
        }
        spdlog::info("  seg[{}] kind={} src={} src=[{}us,{}us) timeline=[{}us,{}us) z={}", i,
            detail::segmentKindName(s.kind), s.sourcePath, s.sourceStartUs, s.sourceEndUs, s.timelineStartUs,
            s.timelineEndUs, s.zOrder);
        if (s.kind == segment_kind::Video)
            spdlog::info("  seg[{}] rotation90Step={} userRotDeg={:.0f} mirror={} flip={}", i, s.rotation90Step,
                s.transform.rotationDeg, s.mirror, s.flip);
    }
}

int segmentIndexById(const std::vector<ExportSegment>& segments, const std::string& uuid)
{
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (segments[i].uuid == uuid)
            return static_cast<int>(i);
    return -1;
}

void buildContiguousCuts(ExportRun& run)
{
    const auto& segs = run.config.segments;
    for (const TransitionSpan& span : run.config.transitions) {
        if (span.placement != transition_placement::Between || span.outgoingUuid.empty() || span.incomingUuid.empty())
            continue;
        const int a = segmentIndexById(segs, span.outgoingUuid);
        const int b = segmentIndexById(segs, span.incomingUuid);
        if (a < 0 || b < 0)
            continue;
        const ExportSegment& first = segs[static_cast<std::size_t>(a)];
        const ExportSegment& second = segs[static_cast<std::size_t>(b)];
        const std::int64_t jump = second.sourceStartUs - first.sourceEndUs;
        if (!first.sourcePath.empty() && first.sourcePath == second.sourcePath && jump >= 0 && jump <= 50000)
            run.contiguousCuts.insert(second.uuid);
    }
}

} // namespace

ExportPipeline::ExportPipeline()
    : m_state(std::make_unique<ExportPipelineState>())
{
    if (m_state->mediaCache.proxyResolver()) {
        spdlog::error("ExportPipeline: private MediaSourceCache has a proxy resolver attached; this would substitute "
                      "1080p proxies for the original master. Aborting to avoid producing a corrupt export.");
        std::abort();
    }
    const std::string dir = findVoiceEffectsDir();
    if (dir.empty())
        spdlog::warn("ExportPipeline: voice_effects/ bundle not found; Voice Effect will bypass to raw audio during "
                     "export");
    else
        m_state->voiceEffects.load(dir);
}

ExportPipeline::~ExportPipeline() = default;

const std::string& ExportPipeline::videoEncoderName() const
{
    return m_state->videoEncoderName;
}

int ExportPipeline::run(const ExportConfig& config, const Progress& progress)
{
    ExportPipelineState& st = *m_state;
    const auto started = std::chrono::steady_clock::now();
    spdlog::info("ExportPipeline: memory at start: {}", detail::describeMemoryUsage());
    if (st.ran) {
        spdlog::error("ExportPipeline::run called twice on the same instance; construct a fresh ExportPipeline per "
                      "export");
        return export_result::kInvalidConfig;
    }
    st.ran = true;

    const int readerLimit = detail::mediaReaderSoftLimit(config);
    st.mediaCache.setForceSoftwareDecode(config.forceSoftwareDecode);
    st.mediaCache.setMaxEntries(readerLimit);
    st.mediaCache.setVideoDecodeThreadLimit(4);
    st.videoSlots.setUseReaderInstances(true);
    spdlog::info("ExportPipeline: media reader soft limit = {}", readerLimit);
    if (config.forceSoftwareDecode)
        spdlog::info("ExportPipeline: decoder mode = {}", "sw (forced, byte-equal opt-in)");
    else
        spdlog::info(
            "ExportPipeline: decoder mode = hwaccel try-list ({} -> sw fallback)", hwModeListText(hwPriorityList()));

    ExportFrameWriter writer(st, config.width, config.height);
    writer.renderOnly = config.renderOnly;
    writer.finished = true; // nothing to release until validation has passed
    ExportRun run { config, st, writer, started };
    probeSourceSizes(run);
    const detail::DimLookup sizeOf = [&run](const std::string& path) {
        const auto it = run.sourceSizes.find(path);
        return it == run.sourceSizes.end() ? std::pair<int, int> { 0, 0 } : it->second;
    };
    if (!detail::validateExportConfig(config, sizeOf))
        return export_result::kInvalidConfig;

    writer.finished = false;
    ExportAbortGuard guard(writer);

    for (const ExportSegment& s : config.segments)
        run.totalSpanUs = std::max(run.totalSpanUs, s.timelineEndUs);
    run.totalFrames = exportFrameCount(run.totalSpanUs, config.fps);
    logSegmentTable(run);

    if (!config.audioOnly) {
        const int r = st.renderer.init(config.width, config.height, config.shaderDir);
        if (r != 0) {
            spdlog::error("ExportPipeline: renderer.init({}x{}) failed: {}", config.width, config.height, r);
            return r == -9 ? export_result::kUnsupportedGlContext : export_result::kRendererFail;
        }
        st.compositor.setBackend(&st.renderer);
        st.canvasBase.width = config.width;
        st.canvasBase.height = config.height;
        st.canvasBase.layout = VideoFrameYuv420::Layout::I420;
        st.canvasBase.strideY = config.width;
        st.canvasBase.strideU = config.width / 2;
        st.canvasBase.strideV = config.width / 2;
        st.canvasBase.y.assign(static_cast<std::size_t>(config.width) * config.height, 16);
        st.canvasBase.u.assign(static_cast<std::size_t>(config.width / 2) * (config.height / 2), 128);
        st.canvasBase.v.assign(static_cast<std::size_t>(config.width / 2) * (config.height / 2), 128);
        st.sizePlanes(config.width, config.height);
    }
    run.gpuNv12 = !config.renderOnly && !config.audioOnly && !detail::envSwitchIsOff(std::getenv("KX_EXPORT_GPU_NV12"));
    run.withAudio = config.includeAudio || config.audioOnly;

    if (!config.renderOnly) {
        const int r = setUpExportOutput(run);
        if (r != 0)
            return r;
    }

    if (run.withAudio) {
        run.totalSamples = run.totalSpanUs * config.audioSampleRate / 1000000;
        run.samplesPerFrameCap = config.audioSampleRate / config.fps + 1;
        run.audioOut.reserve(static_cast<std::size_t>(run.samplesPerFrameCap) * config.audioChannels);
    }

    writer.gpuNv12Readback = false;
    if (!run.zeroCopy && run.gpuNv12 && st.videoEncoder.isOpen() && st.videoEncoder.acceptsNv12()) {
        writer.gpuNv12Readback = true;
        spdlog::info("ExportPipeline: GPU RGBA->NV12 readback enabled for {}", st.videoEncoder.codecName());
    }
    if (!config.coverPath.empty() && !config.audioOnly && !config.renderOnly) {
        const bool wantNv12 = run.zeroCopy || writer.gpuNv12Readback;
        bakeCoverFrame(config.coverPath, config.width, config.height, config.projectCanvasWidth,
            config.projectCanvasHeight, config.fitMode, wantNv12, run.coverFrame,
            wantNv12 ? &writer.prefilledNv12 : nullptr);
    }
    run.firstFrame = 0;
    run.endFrame = run.totalFrames;
    if (config.renderOnly) {
        run.firstFrame = std::clamp<std::int64_t>(config.startFrame, 0, run.totalFrames);
        run.endFrame = config.endFrame < 0 ? run.totalFrames : std::min<std::int64_t>(config.endFrame, run.totalFrames);
    }
    if (run.withAudio)
        run.audioCursor = run.firstFrame * config.audioSampleRate / config.fps;
    buildContiguousCuts(run);
    run.segments = config.segments;
    run.matteStarts.assign(run.segments.size(), std::numeric_limits<std::int64_t>::min());
    return runExportFrames(run, progress);
}

} // namespace kx
