#include "proxy/PreviewRenderSize.h"

#include "platform/gpu/GpuAdapterSource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kx::proxy {

namespace {

std::int32_t evenAtLeast2(long v)
{
    return std::max<std::int32_t>(static_cast<std::int32_t>(v & ~1L), 2);
}

} // namespace

void GpuPreviewHint::probe()
{
    if (probed)
        return;
    probe(platform::gpu::systemGpuAdapterSource());
}

void GpuPreviewHint::probe(const platform::gpu::GpuAdapterSource& source)
{
    if (probed)
        return;
    probed = true;
    const platform::gpu::PreferenceOrder order = source.byPreference(platform::gpu::GpuPreference::HighPerformance);
    if (!order.available || order.adapters.empty() || !order.adapters.front())
        return;
    const platform::gpu::AdapterDescription& d = *order.adapters.front();
    highEndDiscreteGpu = !d.software && d.dedicatedVideoMemory >= kHighEndVideoMemory;
}

float previewOversampleFactor(const GpuPreviewHint* hint)
{
    if (hint && hint->highEndDiscreteGpu && !hint->platePoolFailed)
        return 2.0f;
    return 1.5f;
}

PreviewScaleMode previewScaleModeForLevel(std::int32_t level)
{
    if (level == 1)
        return PreviewScaleMode::FitViewport;
    if (level == 3)
        return PreviewScaleMode::FullResolution;
    return PreviewScaleMode::Oversampled;
}

std::int32_t previewTargetLongSide(PreviewScaleMode mode, std::int32_t viewportWidth, std::int32_t viewportHeight,
    std::int32_t canvasWidth, std::int32_t canvasHeight, const GpuPreviewHint* hint)
{
    const std::int32_t v = std::max(std::max(viewportWidth, 1), std::max(viewportHeight, 1));
    const std::int32_t c = std::max(std::max(canvasWidth, 1), std::max(canvasHeight, 1));
    switch (mode) {
    case PreviewScaleMode::FitViewport:
        return v;
    case PreviewScaleMode::Oversampled: {
        const float scaled = static_cast<float>(v) * previewOversampleFactor(hint);
        return std::min(c, static_cast<std::int32_t>(std::lroundf(scaled)));
    }
    case PreviewScaleMode::FullResolution:
        break;
    }
    return c;
}

PreviewSize capRenderSize(std::int32_t width, std::int32_t height)
{
    if (width <= 4096 && height <= 4096)
        return { width, height };
    const float s = std::min(4096.0f / static_cast<float>(width), 4096.0f / static_cast<float>(height));
    return { evenAtLeast2(std::lroundf(static_cast<float>(width) * s)),
        evenAtLeast2(std::lroundf(static_cast<float>(height) * s)) };
}

PreviewRenderSize computePreviewRenderSize(std::int32_t canvasWidth, std::int32_t canvasHeight,
    std::int32_t viewportWidth, std::int32_t viewportHeight, PreviewScaleMode mode, const GpuPreviewHint* hint)
{
    PreviewRenderSize r;
    r.sourceWidth = canvasWidth;
    r.sourceHeight = canvasHeight;
    std::int32_t t = previewTargetLongSide(mode, viewportWidth, viewportHeight, canvasWidth, canvasHeight, hint);
    if (canvasWidth <= 0 || canvasHeight <= 0)
        return r;
    const std::int32_t m = std::max(canvasWidth, canvasHeight);
    if (t <= 0 || t > m)
        t = m;
    PreviewSize size;
    if (t == m) {
        size = capRenderSize(canvasWidth, canvasHeight);
    } else {
        const float s = static_cast<float>(t) / static_cast<float>(m);
        size = capRenderSize(evenAtLeast2(std::lroundf(static_cast<float>(canvasWidth) * s)),
            evenAtLeast2(std::lroundf(static_cast<float>(canvasHeight) * s)));
    }
    r.width = size.width;
    r.height = size.height;
    return r;
}

std::int32_t previewDecodeLongEdge(std::int32_t canvasWidth, std::int32_t canvasHeight, std::int32_t viewportWidth,
    std::int32_t viewportHeight, std::int32_t level, const GpuPreviewHint* hint)
{
    const PreviewScaleMode mode = previewScaleModeForLevel(level);
    if (mode == PreviewScaleMode::FullResolution)
        return 0;
    const PreviewRenderSize r
        = computePreviewRenderSize(canvasWidth, canvasHeight, viewportWidth, viewportHeight, mode, hint);
    return std::max(std::max(r.width, r.height), 128);
}

std::int32_t photoPrewarmLongEdge(std::int32_t canvasWidth, std::int32_t canvasHeight, const GpuPreviewHint* hint)
{
    return previewDecodeLongEdge(canvasWidth, canvasHeight, 1568, 573, 0, hint);
}

bool renderSizeChangedBeyond(std::int32_t oldWidth, std::int32_t oldHeight, std::int32_t newWidth,
    std::int32_t newHeight, std::int32_t tolerance)
{
    if (oldWidth <= 0 || oldHeight <= 0 || newWidth <= 0 || newHeight <= 0)
        return true;
    return std::abs(newWidth - oldWidth) > tolerance || std::abs(newHeight - oldHeight) > tolerance;
}

bool PreviewRenderSize::isSmaller() const
{
    return width > 0 && height > 0 && (width < sourceWidth || height < sourceHeight);
}

std::int32_t PreviewRenderSize::scaleLength(std::int32_t length) const
{
    if (length <= 0 || !isSmaller())
        return length;
    const float sx = static_cast<float>(width) / static_cast<float>(sourceWidth);
    return std::max<std::int32_t>(static_cast<std::int32_t>(std::lroundf(static_cast<float>(length) * sx)), 1);
}

PreviewRect PreviewRenderSize::scaleRect(const PreviewRect& rect) const
{
    if (!isSmaller())
        return rect;
    const float sx = static_cast<float>(width) / static_cast<float>(sourceWidth);
    const float sy = static_cast<float>(height) / static_cast<float>(sourceHeight);
    PreviewRect out;
    out.x = static_cast<std::int32_t>(std::lroundf(static_cast<float>(rect.x) * sx));
    out.y = static_cast<std::int32_t>(std::lroundf(static_cast<float>(rect.y) * sy));
    out.width = std::max<std::int32_t>(static_cast<std::int32_t>(std::lroundf(static_cast<float>(rect.width) * sx)), 1);
    out.height
        = std::max<std::int32_t>(static_cast<std::int32_t>(std::lroundf(static_cast<float>(rect.height) * sy)), 1);
    return out;
}

PreviewRectF PreviewRenderSize::scaleRectF(const PreviewRectF& rect) const
{
    if (!isSmaller())
        return rect;
    const double sx = static_cast<double>(width) / sourceWidth;
    const double sy = static_cast<double>(height) / sourceHeight;
    return { rect.x * sx, rect.y * sy, std::max(rect.width * sx, 1.0), std::max(rect.height * sy, 1.0) };
}

} // namespace kx::proxy
