#pragma once
// How large the preview renders and decodes: the render-target size from the canvas, the
// viewport and the preview resolution level, the cap on its sides, the decode long edge, and the
// mapping of canvas geometry into the smaller target.
#include <cstdint>

namespace kx::platform::gpu {
class GpuAdapterSource;
}

namespace kx::proxy {

// What the preview knows about the graphics adapter; owned by one thread.
struct GpuPreviewHint {
    static constexpr std::uint64_t kHighEndVideoMemory = 6442450944ULL; // 6 GiB

    bool probed = false;
    bool highEndDiscreteGpu = false; // high-performance adapter is hardware with >= 6 GiB of its own memory
    bool platePoolFailed = false; // never cleared once set

    // Asks the system once (later calls do nothing).
    void probe();
    void probe(const platform::gpu::GpuAdapterSource& source);
    void notePlatePoolFailure() { platePoolFailed = true; }
};

enum class PreviewScaleMode : std::int32_t {
    FitViewport = 0,
    Oversampled = 1,
    FullResolution = 2,
};

struct PreviewRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PreviewRect&) const = default;
};

struct PreviewRectF {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool operator==(const PreviewRectF&) const = default;
};

struct PreviewRenderSize {
    std::int32_t sourceWidth = 0; // the canvas size passed in
    std::int32_t sourceHeight = 0;
    std::int32_t width = 0; // render target; 0 x 0 for a non-positive canvas
    std::int32_t height = 0;

    bool isSmaller() const;
    std::int32_t scaleLength(std::int32_t length) const;
    PreviewRect scaleRect(const PreviewRect& r) const;
    PreviewRectF scaleRectF(const PreviewRectF& r) const;
};

struct PreviewSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PreviewSize&) const = default;
};

// Five-second gate for a repeating log message; owned by one thread.
struct LogThrottle {
    std::int64_t lastMs = 0;
    bool hasLast = false;

    bool shouldLog(std::int64_t nowMs) const { return !hasLast || lastMs < 0 || nowMs - lastMs >= 5000; }
    void markLogged(std::int64_t nowMs)
    {
        lastMs = nowMs;
        hasLast = true;
    }
};

// 2.0 on a high-end discrete adapter whose plate pool never failed, else (and without a hint) 1.5.
float previewOversampleFactor(const GpuPreviewHint* hint);
// Level 1 FitViewport, level 3 FullResolution, anything else Oversampled.
PreviewScaleMode previewScaleModeForLevel(std::int32_t level);
std::int32_t previewTargetLongSide(PreviewScaleMode mode, std::int32_t viewportWidth, std::int32_t viewportHeight,
    std::int32_t canvasWidth, std::int32_t canvasHeight, const GpuPreviewHint* hint);
PreviewRenderSize computePreviewRenderSize(std::int32_t canvasWidth, std::int32_t canvasHeight,
    std::int32_t viewportWidth, std::int32_t viewportHeight, PreviewScaleMode mode, const GpuPreviewHint* hint);
// Both sides at most 4096 (aspect kept, even sides, at least 2).
PreviewSize capRenderSize(std::int32_t width, std::int32_t height);
// 0 (no limit) at full resolution, else the render size's long side, at least 128.
std::int32_t previewDecodeLongEdge(std::int32_t canvasWidth, std::int32_t canvasHeight, std::int32_t viewportWidth,
    std::int32_t viewportHeight, std::int32_t level, const GpuPreviewHint* hint);
std::int32_t photoPrewarmLongEdge(std::int32_t canvasWidth, std::int32_t canvasHeight, const GpuPreviewHint* hint);
bool renderSizeChangedBeyond(std::int32_t oldWidth, std::int32_t oldHeight, std::int32_t newWidth,
    std::int32_t newHeight, std::int32_t tolerance);

} // namespace kx::proxy
