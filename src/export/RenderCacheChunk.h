#pragma once

// Renders one render-cache chunk: a window of one page through a fresh export pipeline into a
// small video-only MP4 (H.264, every frame a key frame, at most the job's maximum size and never
// above the canvas). Blocking, on the calling thread (which must be able to make the renderer's
// GL context); keeps no state between calls.

#include "project/model/PageState.h"

#include <cstdint>
#include <string>

namespace kx {

struct RenderCacheChunkJob {
    PageState page;
    std::int64_t startUs = 0;
    std::int64_t endUs = 0; // exclusive
    std::int32_t fps = 30; // below 1: 30
    std::int32_t maxWidth = 1920;
    std::int32_t maxHeight = 1080;
    std::string outputPath; // UTF-8
    std::string shaderDir;
};

struct RenderCacheChunkResult {
    bool ok = false;
    std::int32_t frames = 0;
    std::string streamPath;
};

// Output size of a canvas under a maximum: scaled down (never up) to fit, each side rounded and
// made even (at least 2); the maximum itself for a canvas without a size.
std::pair<int, int> renderCacheChunkSize(int canvasWidth, int canvasHeight, int maxWidth, int maxHeight);

RenderCacheChunkResult renderRenderCacheChunk(const RenderCacheChunkJob& job);

} // namespace kx
