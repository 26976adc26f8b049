#pragma once
// The compositor backend of the live preview. It runs on the scene-graph render thread inside the
// Qt Quick GL context and draws into the framebuffer the preview renderer names with setTarget
// once per frame. Every draw binds the target, hands the call to the drawing primitives with the
// canvas size filled in, and binds the previous framebuffer again on every way out, so it works
// inside Qt Quick's own rendering without disturbing it. It never makes a context current.
//
// Codes: 0 drawn, -10 no target, -2 a dual-clip frame not valid, -6 backdrop capture failed
// (magnifier, mosaic), -7 passed up from a primitive where no fallback applies, anything else the
// primitive's own code. See CompositorBackend.h for the operation set.
#include "core/media/VideoFrameYuv420.h"
#include "project/model/MagnifierMosaic.h"
#include "project/model/Mask.h"
#include "render/compositor/BackdropCapture.h"
#include "render/compositor/CanvasBackground.h"
#include "render/compositor/CompositorBackend.h"
#include "render/compositor/DualClipPlateParams.h"
#include "render/compositor/OverlayPlacement.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/PlateSlot.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace kx {

class QuickCompositorBackend {
public:
    QuickCompositorBackend();
    ~QuickCompositorBackend();
    QuickCompositorBackend(const QuickCompositorBackend&) = delete;
    QuickCompositorBackend& operator=(const QuickCompositorBackend&) = delete;

    // Lifecycle (render thread, Qt Quick context current).
    int init(const std::string& shaderDir, const std::filesystem::path& programCacheDir);
    void setTarget(std::uint32_t framebuffer, std::int32_t width, std::int32_t height);
    void shutdown();

    // State setters.
    void setCanvasBackground(const CanvasBackground& background);
    void setOpacity(float opacity);
    void setSrcRect(float x0, float y0, float x1, float y1);
    void setCropAngle(float angle);
    void setQuadRect(double x, double y, double w, double h);
    int outputWidth() const { return targetWidth; }
    int outputHeight() const { return targetHeight; }
    int canvasWidth() const { return targetWidth; }
    int canvasHeight() const { return targetHeight; }

    // Whole-canvas frame family.
    int renderFrame(const VideoFrameYuv420& frame, int scaleMode, OverlayPlacement placement);
    int renderFrameBlurred(const VideoFrameYuv420& frame, int scaleMode, OverlayPlacement placement, int blurType,
        double blurAmount, double blurCenterX, double blurCenterY);
    int renderFrameFiltered(const VideoFrameYuv420& frame, int scaleMode, OverlayPlacement placement,
        std::int64_t filterId, float filterIntensity, const FilterAdjustBlock& adjust, const FilterHslBlock& hsl,
        const std::string& lutPath);
    int renderFrameFilteredBlurred(const VideoFrameYuv420& frame, int scaleMode, OverlayPlacement placement,
        std::int64_t filterId, float filterIntensity, const FilterAdjustBlock& adjust, const FilterHslBlock& hsl,
        int blurType, double blurAmount, double blurCenterX, double blurCenterY, const std::string& lutPath);
    int renderFrameMasked(const VideoFrameYuv420& frame, int scaleMode, OverlayPlacement placement,
        const MaskModel& mask, bool maskInvert);
    int renderFrameMaskedFiltered(const VideoFrameYuv420& frame, int scaleMode, OverlayPlacement placement,
        const MaskModel& mask, std::int64_t filterId, float filterIntensity, const FilterAdjustBlock& adjust,
        const FilterHslBlock& hsl, const std::string& lutPath, bool maskInvert);

    // Overlay frame family: the frame fitted into (x, y, w, h).
    int renderFrameOverlay(
        const VideoFrameYuv420& frame, int scaleMode, int x, int y, int w, int h, OverlayPlacement placement);
    int renderFrameOverlayBlurred(const VideoFrameYuv420& frame, int scaleMode, int x, int y, int w, int h,
        OverlayPlacement placement, int blurType, double blurAmount, double blurCenterX, double blurCenterY);
    int renderFrameOverlayChromaKey(const VideoFrameYuv420& frame, int scaleMode, int x, int y, int w, int h,
        OverlayPlacement placement, const ChromaKeyParams& key);
    int renderFrameOverlayFilteredBlurred(const VideoFrameYuv420& frame, int scaleMode, int x, int y, int w, int h,
        OverlayPlacement placement, std::int64_t filterId, float filterIntensity, const FilterAdjustBlock& adjust,
        const FilterHslBlock& hsl, int blurType, double blurAmount, double blurCenterX, double blurCenterY,
        const std::string& lutPath);
    int renderFrameOverlayMasked(const VideoFrameYuv420& frame, int scaleMode, int x, int y, int w, int h,
        OverlayPlacement placement, const MaskModel& mask, bool maskInvert);
    int renderFrameOverlayMaskedChromaKey(const VideoFrameYuv420& frame, int scaleMode, int x, int y, int w, int h,
        OverlayPlacement placement, const MaskModel& mask, const ChromaKeyParams& key);
    int renderFrameOverlayMaskedFiltered(const VideoFrameYuv420& frame, int scaleMode, int x, int y, int w, int h,
        OverlayPlacement placement, const MaskModel& mask, std::int64_t filterId, float filterIntensity,
        const FilterAdjustBlock& adjust, const FilterHslBlock& hsl, const std::string& lutPath, bool maskInvert);

    // Image family: premultiplied RGBA pixels of iw x ih fitted into (x, y, w, h).
    int renderImageOverlay(
        const std::uint8_t* pixels, int iw, int ih, int x, int y, int w, int h, OverlayPlacement placement);
    int renderImageOverlayBlurred(const std::uint8_t* pixels, int iw, int ih, int x, int y, int w, int h,
        OverlayPlacement placement, int blurType, double blurAmount, double blurCenterX, double blurCenterY);
    int renderImageOverlayChromaKey(const std::uint8_t* pixels, int iw, int ih, int x, int y, int w, int h,
        OverlayPlacement placement, const ChromaKeyParams& key);
    int renderImageOverlayFilteredBlurred(const std::uint8_t* pixels, int iw, int ih, int x, int y, int w, int h,
        OverlayPlacement placement, std::int64_t filterId, float filterIntensity, const FilterAdjustBlock& adjust,
        const FilterHslBlock& hsl, int blurType, double blurAmount, double blurCenterX, double blurCenterY,
        const std::string& lutPath);
    int renderImageOverlayMasked(const std::uint8_t* pixels, int iw, int ih, int x, int y, int w, int h,
        OverlayPlacement placement, const MaskModel& mask, const MaskModel& secondMask, bool maskInvert);
    int renderImageOverlayMaskedChromaKey(const std::uint8_t* pixels, int iw, int ih, int x, int y, int w, int h,
        OverlayPlacement placement, const MaskModel& mask, const ChromaKeyParams& key);
    int renderImageOverlayMaskedFiltered(const std::uint8_t* pixels, int iw, int ih, int x, int y, int w, int h,
        OverlayPlacement placement, const MaskModel& mask, std::int64_t filterId, float filterIntensity,
        const FilterAdjustBlock& adjust, const FilterHslBlock& hsl, const std::string& lutPath, bool maskInvert);
    int renderImageOverlayFromTexture(std::uint32_t texture, int x, int y, int w, int h, OverlayPlacement placement);

    // Canvas, plates, transitions, lens effects.
    int renderClear();
    int renderPlateToCanvas(const PlateSlot& plate, int blendMode);
    int renderDualClipFromPlates(const PlateSlot& a, const PlateSlot& b, const DualClipPlateParams& params);
    int renderDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode, OverlayPlacement pa,
        OverlayPlacement pb, float dirX, float dirY, float progress, float softness, int curtainMode);
    int renderDualClipSlide(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode, OverlayPlacement pa,
        OverlayPlacement pb, float dirX, float dirY, float progress, bool pushMode);
    int renderDualClipDissolve(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode, OverlayPlacement pa,
        OverlayPlacement pb, int variant, float progress);
    int renderDualClipCircle(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode, OverlayPlacement pa,
        OverlayPlacement pb, int variant, float progress);
    int renderDualClipZoom(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode, OverlayPlacement pa,
        OverlayPlacement pb, int variant, float progress);
    int renderDualClipRotate(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode, OverlayPlacement pa,
        OverlayPlacement pb, int variant, float progress);
    int renderDualClipShake(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode, OverlayPlacement pa,
        OverlayPlacement pb, int variant, float progress);
    int renderDualClipBlur(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode, OverlayPlacement pa,
        OverlayPlacement pb, float progress);
    int renderDualClipPixelate(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode, OverlayPlacement pa,
        OverlayPlacement pb, float progress);
    int renderDualClipOverlay(
        const VideoFrameYuv420& a, int scaleMode, OverlayPlacement pa, int variant, float progress);
    int compositeMagnifier(
        int x, int y, int w, int h, const MagnifierModel& model, float opacity, OverlayPlacement placement);
    int compositeMosaic(int x, int y, int w, int h, int style, double size, float opacity, const std::string& maskSvg);

    // Fields (the preview renderer also bakes clip plates through `primitives`).
    GpuRasterPrimitive primitives;
    BackdropCapture backdrop;
    std::uint32_t targetFbo = 0;
    std::int32_t targetWidth = 0;
    std::int32_t targetHeight = 0;
    bool hasTarget = false;
    CanvasBackground canvasBackground;
    float opacity = 1.0f;

private:
    // Runs `work` with the target bound and the previous framebuffer bound again afterwards; -10
    // (logging the operation's line when `op` is given) without a target.
    template <class Work> int bound(const char* op, Work&& work);
    int paintBackground();
    template <class Draw>
    int dualClip(const char* op, const VideoFrameYuv420& a, const VideoFrameYuv420& b, Draw&& draw);
};

// True when the frame can be drawn: positive size and a non-empty first plane.
bool isDrawableFrame(const VideoFrameYuv420& frame);

} // namespace kx
