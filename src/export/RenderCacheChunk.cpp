// One render-cache chunk through the export pipeline.

#include "export/RenderCacheChunk.h"

#include "export/ExportPipeline.h"
#include "export/ExportSegmentBuilder.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

std::pair<int, int> renderCacheChunkSize(int canvasWidth, int canvasHeight, int maxWidth, int maxHeight)
{
    if (canvasWidth <= 0 || canvasHeight <= 0)
        return { maxWidth, maxHeight };
    const double s = std::min({ double(maxWidth) / canvasWidth, double(maxHeight) / canvasHeight, 1.0 });
    const auto side = [s](int v) {
        const int r = static_cast<int>(s * v + 0.5) & ~1;
        return r < 1 ? 2 : r;
    };
    return { side(canvasWidth), side(canvasHeight) };
}

RenderCacheChunkResult renderRenderCacheChunk(const RenderCacheChunkJob& job)
{
    RenderCacheChunkResult result;
    if (job.startUs >= job.endUs) {
        spdlog::warn("renderRenderCacheChunk: empty window [{}, {})", job.startUs, job.endUs);
        return result;
    }
    std::vector<ExportSegment> segments = buildExportSegments(job.page, {});
    trimSegmentsFront(segments, mainTrackLeadOffsetUs(job.page));
    trimSegmentsFront(segments, job.startUs);
    const std::int64_t length = job.endUs - job.startUs;
    segments.erase(std::remove_if(segments.begin(), segments.end(),
                       [length](const ExportSegment& s) { return s.timelineStartUs >= length; }),
        segments.end());
    for (ExportSegment& s : segments)
        s.timelineEndUs = std::min(s.timelineEndUs, length);
    if (segments.empty()) {
        spdlog::debug("renderRenderCacheChunk: chunk [{}, {}) has no segments", job.startUs, job.endUs);
        return result;
    }
    const int canvasW = job.page.renderRatioWidth;
    const int canvasH = job.page.renderRatioHeight;
    const auto [width, height] = renderCacheChunkSize(canvasW, canvasH, job.maxWidth, job.maxHeight);
    ExportConfig config;
    config.segments = std::move(segments);
    config.outputPath = job.outputPath;
    config.width = width;
    config.height = height;
    config.fps = job.fps >= 1 ? job.fps : 30;
    config.projectCanvasWidth = canvasW;
    config.projectCanvasHeight = canvasH;
    config.fitMode = 0;
    config.shaderDir = job.shaderDir;
    config.includeAudio = false;
    config.gopSize = 1;
    ExportPipeline pipeline;
    if (const int rc = pipeline.run(config, {}); rc != 0) {
        spdlog::warn("renderRenderCacheChunk: ExportPipeline.run rc={} for chunk [{}, {}) -> {}", rc, job.startUs,
            job.endUs, job.outputPath);
        return result;
    }
    result.ok = true;
    result.streamPath = job.outputPath;
    result.frames = static_cast<std::int32_t>(std::int64_t(config.fps) * length / 1000000);
    spdlog::info("renderRenderCacheChunk: chunk [{}, {}) -> {} ({}x{}, {} frames)", job.startUs, job.endUs,
        job.outputPath, width, height, result.frames);
    return result;
}

} // namespace kx
