// The preview backend's magnifier and mosaic: both capture the canvas already drawn under their
// rectangle and draw it back transformed.
#include "render/compositor/QuickCompositorBackend.h"

#include "render/fx/MagnifierMosaicParams.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <array>

namespace kx {

namespace {

class BindingScope {
public:
    explicit BindingScope(std::uint32_t target)
    {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_previous);
        glBindFramebuffer(GL_FRAMEBUFFER, target);
    }
    ~BindingScope() { glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_previous)); }
    BindingScope(const BindingScope&) = delete;
    BindingScope& operator=(const BindingScope&) = delete;

private:
    GLint m_previous = 0;
};

} // namespace

int QuickCompositorBackend::compositeMagnifier(
    int x, int y, int w, int h, const MagnifierModel& model, float drawOpacity, OverlayPlacement placement)
{
    if (!hasTarget) {
        spdlog::error("QuickCompositorBackend::compositeMagnifier: setTarget not called this frame");
        return -10;
    }
    BindingScope scope(targetFbo);
    const int H = targetHeight;
    const std::uint32_t maskTexture
        = model.maskSVGContent.empty() ? 0 : primitives.resolveMosaicMaskTexture(model.maskSVGContent);

    bool inlineBorder = false;
    std::array<float, 4> colour { 1.f, 1.f, 1.f, 1.f };
    double borderScale = 1.0;
    const bool bordered = model.border.has_value() && model.border->width > 0.0;
    if (bordered && model.border->drawType == 0) {
        const std::uint32_t sdfTexture
            = maskTexture != 0 ? primitives.resolveMagnifierSdfTexture(model.maskSVGContent) : 0;
        if (sdfTexture != 0) {
            const std::array<float, 4> c = parseBorderHexColor(model.border->hexColor);
            const float halfWidth = static_cast<float>(magnifierStrokeHalfWidth(model.border->width));
            // Drawn before the capture, so the ring is part of the captured picture.
            const int rc = primitives.drawMagnifierSdfBorder(
                sdfTexture, H, x, y, w, h, halfWidth, c[0], c[1], c[2], c[3], drawOpacity, placement);
            if (rc != 0)
                spdlog::error("QuickCompositorBackend::compositeMagnifier: sdf border pass failed rc={}", rc);
        }
    } else if (bordered && model.border->drawType == 1) {
        inlineBorder = true;
        colour = parseBorderHexColor(model.border->hexColor);
        borderScale = magnifierBorderScale(model.border->width);
    }

    const std::uint32_t capTexture = backdrop.capture(x, y, w, h, H);
    if (capTexture == 0) {
        spdlog::error("QuickCompositorBackend::compositeMagnifier: capture failed dst=({},{},{}x{})", x, y, w, h);
        return -6;
    }
    spdlog::trace("[{}] captured tex={} capW={} capH={} outH={} zoomScale={:.2f} opacity={:.3f}", "compositeMagnifier",
        capTexture, backdrop.scratchWidth, backdrop.scratchHeight, H, model.zoomScale, drawOpacity);
    const int rc = primitives.drawMagnifier(capTexture, backdrop.scratchWidth, backdrop.scratchHeight, x, y, w, h, H,
        model.zoomScale, drawOpacity, maskTexture, inlineBorder, colour[0], colour[1], colour[2], colour[3],
        borderScale, placement);
    if (rc != 0)
        return rc;
    if (!model.coverSVGContent.empty()) {
        if (const std::uint32_t cover = primitives.resolveMagnifierCoverTexture(model.coverSVGContent); cover != 0) {
            const int rc2 = primitives.drawMagnifierCover(cover, H, x, y, w, h, drawOpacity, placement);
            if (rc2 != 0)
                spdlog::error("QuickCompositorBackend::compositeMagnifier: cover pass failed rc={}", rc2);
        }
    }
    return 0;
}

int QuickCompositorBackend::compositeMosaic(
    int x, int y, int w, int h, int style, double size, float drawOpacity, const std::string& maskSvg)
{
    if (!hasTarget) {
        spdlog::error("QuickCompositorBackend::compositeMosaic: setTarget not called this frame");
        return -10;
    }
    BindingScope scope(targetFbo);
    const std::uint32_t capTexture = backdrop.capture(x, y, w, h, targetHeight);
    if (capTexture == 0) {
        spdlog::error("QuickCompositorBackend::compositeMosaic: capture failed dst=({},{},{}x{})", x, y, w, h);
        return -6;
    }
    const std::int32_t normalized = normalizeMosaicStyle(style);
    const double cell = mosaicCellSize(normalized, size, targetWidth);
    const std::uint32_t maskTexture = maskSvg.empty() ? 0 : primitives.resolveMosaicMaskTexture(maskSvg);
    if (normalized == 4) {
        // The blur reads the captured rectangle straight from the scratch framebuffer at (0, 0, w, h).
        return primitives.drawMosaicBlur(backdrop.scratchFbo, x, y, w, h, targetWidth, targetHeight,
            mosaicBlurRadius(cell), drawOpacity, maskTexture);
    }
    return primitives.drawMosaicPixelate(capTexture, backdrop.scratchWidth, backdrop.scratchHeight, x, y, w, h,
        targetHeight, normalized, cell, drawOpacity, maskTexture);
}

} // namespace kx
