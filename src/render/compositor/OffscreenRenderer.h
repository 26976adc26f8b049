#pragma once
// The compositor backend without a window: exports and cover bakes compose into a canvas
// framebuffer of the output size in an OpenGL context of the renderer's own, then read the frame
// back. Every operation makes that context current and releases it before returning, so nothing
// stays current between operations on the driving thread.
//
// Codes: -1 not initialised (or a variant's invalid input), -2 invalid source frame, -3/-4/-5 no
// current context (per family), -6 backdrop capture failed, -10 readback out of memory; init has
// its own list (see init). Anything else comes from the drawing primitives.
#include "core/media/VideoFrameYuv420.h"
#include "project/model/MagnifierMosaic.h"
#include "project/model/Mask.h"
#include "render/compositor/CanvasBackground.h"
#include "render/compositor/ClipPlateRenderer.h"
#include "render/compositor/CompositorBackend.h"
#include "render/compositor/DualClipPlateParams.h"
#include "render/compositor/OverlayPlacement.h"
#include "render/gpu/PlateSlot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class QuickCompositorBackend;

class OffscreenRenderer {
public:
    OffscreenRenderer();
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    // 0, or: -1 bad size, -2 no QGuiApplication, -3 surface invalid, -4 context creation failed,
    // -5 makeCurrent failed, -7 primitives failed, -8 canvas framebuffer incomplete, -9 GL version
    // unsupported. A failed init leaves nothing allocated; a second init starts from scratch.
    int init(int width, int height, const std::string& shaderDir);
    void shutdown();
    int outputWidth() const;
    int outputHeight() const;
    int canvasWidth() const { return outputWidth(); }
    int canvasHeight() const { return outputHeight(); }
    bool platePoolReady() const;

    // Setters (ignored while not initialised, except the background).
    void setCanvasBackground(const CanvasBackground& background);
    void setOpacity(float opacity);
    void setSrcRect(float x0, float y0, float x1, float y1);
    void setCropAngle(float angle);
    void setQuadRect(double x, double y, double w, double h);

    // Draws (see CompositorBackend.h).
    int renderClear();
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

    // Paints one clip into a free plate (geometry in logical canvas pixels, converted to plate
    // pixels here); the plate stays taken until releaseFramePlates. Null when not initialised, the
    // source is invalid, the pool is exhausted or the draw failed.
    PlateSlot* paintClipPlate(const VideoFrameYuv420& frame, const ClipPlateInputs& logical);
    PlateSlot* paintClipPlateRgba(const std::uint8_t* rgba, int width, int height, const ClipPlateInputs& logical);
    // Plates of the current frame go back to the pool.
    void releaseFramePlates();

    // Readback: RGBA W x H x 4 bytes, rows top-first. readRgba goes through the pixel-pack ring
    // when allowed; readRgbaSync always reads directly. 0, -1 not initialised or no vector,
    // -2 no context, -10 GL out of memory.
    int readRgba(std::vector<std::uint8_t>* out);
    int readRgbaSync(std::vector<std::uint8_t>* out);
    // A plate's pixels, rows top-first: -2 plate not allocated, -3 plate size differs from the
    // canvas, -4 no context.
    int readPlateRgba(const PlateSlot& plate, std::vector<std::uint8_t>* out);
    // NV12 (BT.709, limited range): W x H luma, then H/2 rows of W/2 (U, V) pairs, rows top-first.
    // 0, -1 not initialised or no vector, -2 no context, -3 NV12 unavailable (odd canvas, shaders
    // missing, incomplete targets; remembered after the first failure).
    int readNv12(std::vector<std::uint8_t>* out);

    // Test seam: consulted with the readback number where readRgba checks for GL out-of-memory;
    // true stands for a GL_OUT_OF_MEMORY seen there.
    void setOutOfMemorySeam(std::function<bool(int readback)> seam);
    bool pboDisabled() const;
    bool pboRingReady() const;

    struct Impl;

private:
    template <class F> int run(const char* op, bool logged, int noContextCode, F&& f);
    template <class Draw> int dual(const char* op, const VideoFrameYuv420& a, const VideoFrameYuv420& b, Draw&& draw);
    std::unique_ptr<Impl> m_impl;
};

} // namespace kx
