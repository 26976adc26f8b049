#pragma once

// Canvas backgrounds of clips: resolving the settings into a paint request once per frame (with a
// per-owner cache of decoded images, gradient rasters and blurred live frames; no GL), and
// painting a request into the bound framebuffer (GL thread).

#include "project/helpers/ColorStrings.h"
#include "render/compositor/CanvasBackground.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kx {

class GpuRasterPrimitive;

struct RgbaRaster {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Owned by the preview renderer or the export pipeline; one thread; nothing is evicted.
struct CanvasBackgroundCache {
    std::map<std::string, RgbaRaster> images;
    std::set<std::string> failedImages;
    std::map<std::string, RgbaRaster> gradients;
    RgbaRaster frame;
    std::vector<std::uint8_t> frameScratch;
    RgbaRaster imageBlur;
    std::vector<std::uint8_t> imageBlurScratch;
    std::int64_t frameKey = -1;
    std::string frameSourceId;
    int frameBlur = 0;
    const std::uint8_t* rgbaSource = nullptr;
    std::int32_t rgbaSourceWidth = 0;
    std::int32_t rgbaSourceHeight = 0;
    int rgbaSourceBlur = 0;
};

struct CustomGradient {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 1.0f;
    std::vector<GradientStop> stops;
};

CanvasBackground prepareCanvasBackground(CanvasBackgroundCache& cache, std::int32_t kind, std::uint32_t colour,
    int blur, const std::string& imagePath, const std::string& gradientSpec, const VideoFrameYuv420* frame,
    const std::uint8_t* rgba, std::int32_t rgbaWidth, std::int32_t rgbaHeight, std::int64_t frameKey,
    const char* sourceId);

// 0 or the failing draw's code; needs the GL context current and the target bound.
int paintCanvasBackground(GpuRasterPrimitive& prims, int canvasWidth, int canvasHeight, const CanvasBackground& bg);

bool loadBackgroundImage(
    const std::string& path, std::vector<std::uint8_t>& out, std::int32_t& width, std::int32_t& height);
bool rasterizeBackgroundGradient(
    const std::string& spec, std::vector<std::uint8_t>& out, std::int32_t& width, std::int32_t& height);
bool isCustomGradientSpec(const std::string& spec);
bool parseCustomGradientSpec(const std::string& spec, CustomGradient& out);
bool rasterizeCustomGradient(
    const std::string& spec, std::vector<std::uint8_t>& out, std::int32_t& width, std::int32_t& height);
bool downscaleBlurRgba(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, int blur,
    std::vector<std::uint8_t>& out, std::int32_t& outWidth, std::int32_t& outHeight,
    std::vector<std::uint8_t>& scratch);
bool downscaleBlurYuv420(const VideoFrameYuv420& frame, int blur, std::vector<std::uint8_t>& out,
    std::int32_t& outWidth, std::int32_t& outHeight, std::vector<std::uint8_t>& scratch);
void boxBlurRgb(
    std::vector<std::uint8_t>& buffer, std::vector<std::uint8_t>& scratch, int width, int height, int radius);

// The box radius a blur setting gives on a copy whose long edge is `cap`.
int backgroundBlurRadius(int cap, int blur);

} // namespace kx
