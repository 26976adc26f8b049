#pragma once

#include "render/gpu/CutoutStroke.h"
#include "render/gpu/DrawTypes.h"
#include "render/gpu/PlateSlot.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kx {

struct VideoFrameYuv420;
struct GpuRasterPrimitiveImpl;
struct FxFrame;
// Two-clip transitions: the plate transition parameters are the compositor's record.
struct DualClipPlateParams;
using PlateTransitionParams = DualClipPlateParams;
struct MaskModel;

// The OpenGL drawing layer under every picture of the editor: frame and picture draws, per-clip
// stages, plate compositing, transitions and effects, each drawing into the framebuffer its
// caller has bound and answering a result code (0 drawn, -1 not initialized, -2 invalid source,
// -3 invalid canvas or destination, -4 program not loaded, -7 does not apply, fall back).
//
// Owns its programs, the shared quad, scratch targets and texture caches (all in the Impl).
// A primitive is used on one thread only, with the context that was current at `init` current
// for every call including `release` and destruction; it never changes the current context.
// Construction makes no GL call. The per-draw setters stage one-shot values that the next draw
// consumes and puts back to their defaults.
class GpuRasterPrimitive {
public:
    using Impl = GpuRasterPrimitiveImpl;

    GpuRasterPrimitive();
    ~GpuRasterPrimitive();
    GpuRasterPrimitive(const GpuRasterPrimitive&) = delete;
    GpuRasterPrimitive& operator=(const GpuRasterPrimitive&) = delete;

    // Loads every program of the table from shaderDir (UTF-8); cacheDir empty compiles every
    // program from source. 0 initialized (missing programs logged, their features fall back),
    // -1 the base YUV program did not load, -2 the quad could not be created.
    int init(const std::string& shaderDir, const std::filesystem::path& cacheDir);
    // Deletes every GL object; state that holds no GL name (folders, staged values) survives.
    void release();
    // Drops the plane and RGBA upload textures (they refill on demand); drawing continues.
    void freeTextureCaches();
    bool isInitialized() const;

    // RGBA8 textures with mipmaps for the preview renderer (rows packed, top row first).
    static std::uint32_t createRgbaTexture(const std::uint8_t* pixels, int width, int height);
    static int updateRgbaTexture(std::uint32_t texture, const std::uint8_t* pixels, int width, int height);

    // Frame draws.
    int drawYuvFullscreen(const VideoFrameYuv420& frame, int fitMode, int canvasWidth, int canvasHeight,
        const OverlayTransform& transform);
    int drawYuvOverlay(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY, int dstWidth, int dstHeight,
        int canvasWidth, int canvasHeight, const OverlayTransform& transform);
    int drawRgbaPremulOverlay(const std::uint8_t* pixels, int srcWidth, int srcHeight, int dstX, int dstY, int dstWidth,
        int dstHeight, int canvasWidth, int canvasHeight, const OverlayTransform& transform);
    int drawRgbaPremulFromTex(std::uint32_t texture, int dstX, int dstY, int dstWidth, int dstHeight, int canvasHeight,
        const OverlayTransform& transform);

    // Plate compositing: Normal by source-over, other modes over a captured backdrop texture
    // (backdrop size 0 or less = the canvas size).
    int drawPlateToCanvas(const PlateRef& plate, int canvasWidth, int canvasHeight, int blendMode,
        std::uint32_t backdropTex, int backdropWidth, int backdropHeight);

    // One-shot per-draw values.
    void setNextOpacity(float opacity);
    void setNextSrcRect(float left, float top, float right, float bottom);
    void setNextCropAngle(float angleRad);
    void setNextSubpixelRect(double x, double y, double width, double height);

    // Stage parameters, stored unchanged for the next draw that runs the stage.
    void setChromaKeyParams(float red, float green, float blue, float intensity, float spill);
    void setFilterParams(std::int64_t filterId, float lutIntensity, const float* adjustments12, const float* hsl24);
    void setCutoutMatte(const VideoFrameYuv420* matte, float feather, float expand);
    void setCutoutStroke(int style, float size, float distance, float red, float green, float blue, float alpha);
    void setNextAlphaFrame(const VideoFrameYuv420* alphaFrame);

    // A cached, mipmapped, premultiplied texture of an overlay image file (UTF-8 path), keyed by
    // path, size and modification time; 0 when the file cannot be read (retried on the next call).
    std::uint32_t resolveOverlayImageTexture(const std::string& path);

    // Magnifier and mosaic: lens passes over a capture of the canvas (row 0 at the bottom, filled
    // from the bottom-left corner), cell mosaics, and textures baked once per SVG text (0 when
    // the text is empty or does not parse; nothing is cached then).
    int drawMagnifier(std::uint32_t captureTex, int captureW, int captureH, int dstX, int dstY, int dstW, int dstH,
        int targetH, double zoom, float opacity, std::uint32_t maskTex, bool useZoomBorder, float borderR,
        float borderG, float borderB, float borderA, double borderScaleRatio, const OverlayTransform& orientation);
    int drawMagnifierSdfBorder(std::uint32_t sdfTex, int targetH, int dstX, int dstY, int dstW, int dstH,
        float strokeHalfWidth, float borderR, float borderG, float borderB, float borderA, float opacity,
        const OverlayTransform& orientation);
    int drawMagnifierCover(std::uint32_t coverTex, int targetH, int dstX, int dstY, int dstW, int dstH, float opacity,
        const OverlayTransform& orientation);
    int drawMosaicPixelate(std::uint32_t captureTex, int captureW, int captureH, int dstX, int dstY, int dstW,
        int dstH, int targetH, int style, double cellPx, float opacity, std::uint32_t maskTex);
    std::uint32_t resolveMosaicMaskTexture(const std::string& svgText);
    std::uint32_t resolveMagnifierCoverTexture(const std::string& svgText);
    std::uint32_t resolveMagnifierSdfTexture(const std::string& svgText);

    // Fx v2 layers over a base picture already drawn into a canvas-sized texture (row 0 at the
    // bottom, filled from the bottom-left corner of an allocated baseAllocW x baseAllocH): every
    // layer's kernel chain runs on the base picture, the layers are blended in order, and the
    // result replaces the footprint (x, y, w, h; top-left origin) of the bound framebuffer.
    // 0 drawn; -1 not initialized or bad canvas; -2 no base or empty footprint, or scratch
    // allocation failed; -4 passthrough program missing.
    int drawFxV2OverTexture(std::uint32_t baseTex, int baseAllocW, int baseAllocH, const FxFrame& fx, int canvasW,
        int canvasH, int x, int y, int w, int h);
    // Crop of a basic fx draw: source rectangle (normalised, origin top left) and straighten angle.
    struct FxBasicCrop {
        float left = 0.f;
        float top = 0.f;
        float right = 1.f;
        float bottom = 1.f;
        float angleRad = 0.f;
    };
    // One decoded frame animated by a basic fx effect (kinds 200 to 237; 1000 draws the picture
    // fitted into its rectangle), with the motion blur, flash cover and slice blur the effect asks
    // for, over the bound framebuffer. dstW below 1 means the whole canvas (cleared first). The
    // footprint drawn is reported through the optional out pointers. Consumes the pending alpha
    // frame always and the pending opacity when it draws. 0 drawn; -1 not initialized; -2 invalid
    // frame; -3 bad canvas; -4 P010 frame or picture program missing; -5 scratch allocation failed.
    int drawFxBasic(const VideoFrameYuv420& frame, int kind, float progress, int fitMode, int canvasW, int canvasH,
        std::int64_t effectLengthUs, std::int64_t naturalLengthUs, float intensity, int dstX, int dstY, int dstW,
        int dstH, float rotationDeg, int unrotWidth, int unrotHeight, bool flipX, bool flipY, const FxBasicCrop& crop,
        int blurType, double blurRadius, double blurCenterX, double blurCenterY, int* outX = nullptr,
        int* outY = nullptr, int* outW = nullptr, int* outH = nullptr);
    // A frame with a layered fx v2 effect: the plain picture (drawFxBasic kind 1000) into the fx
    // layers scratch, then drawFxV2OverTexture over its footprint. Without layers, the plain
    // picture is drawn directly. 0 drawn; -1 not initialized or bad canvas; -2 canvas above 8192
    // or scratch allocation failed; otherwise the base draw's code.
    int drawFxV2(const VideoFrameYuv420& frame, const FxFrame& fx, int fitMode, int canvasW, int canvasH, int dstX,
        int dstY, int dstW, int dstH, float rotationDeg, int unrotWidth, int unrotHeight, bool flipX, bool flipY,
        const FxBasicCrop& crop, int blurType, double blurRadius, double blurCenterX, double blurCenterY);
    // Blurred mosaic: the area (0, 0, dstW, dstH) of captureFbo (the canvas under the rectangle) is
    // blurred with two Gaussian passes (sigma 0 or below: unblurred) and composited premultiplied
    // through the optional shape mask into the rectangle (top-left origin) of the bound
    // framebuffer. 0 drawn; -1 not initialized; -2 no capture, empty or oversized rectangle or
    // scratch failure; -7 program missing.
    int drawMosaicBlur(std::uint32_t captureFbo, int dstX, int dstY, int dstW, int dstH, int canvasW, int targetH,
        double sigmaPx, float opacity, std::uint32_t maskTex);
    // Two-clip transitions from decoded frames (clip A outgoing, clip B incoming; fitted to clip A)
    // and from two baked canvas-sized plates. 0 drawn, -1 not initialized, -2 invalid frame or
    // plate A, -3 bad canvas, -7 not drawn (program missing, NV12/P010 input, unknown family or
    // plate B missing): the caller takes its fallback. None of them draws the hard cut.
    int drawWipeDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode, const OverlayTransform& ta,
        const OverlayTransform& tb, int canvasWidth, int canvasHeight, float directionX, float directionY,
        float progress, float softness, int curtainMode);
    int drawSlideDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode, const OverlayTransform& ta,
        const OverlayTransform& tb, int canvasWidth, int canvasHeight, float directionX, float directionY,
        float progress, bool pushMode);
    int drawDissolveDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode,
        const OverlayTransform& ta, const OverlayTransform& tb, int canvasWidth, int canvasHeight, int variant,
        float progress);
    int drawBlurDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode, const OverlayTransform& ta,
        const OverlayTransform& tb, int canvasWidth, int canvasHeight, float progress, float strength);
    int drawPixelateDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode,
        const OverlayTransform& ta, const OverlayTransform& tb, int canvasWidth, int canvasHeight, float progress,
        float blockMax);
    int drawCircleDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode,
        const OverlayTransform& ta, const OverlayTransform& tb, int canvasWidth, int canvasHeight, int variant,
        float progress);
    int drawZoomDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode, const OverlayTransform& ta,
        const OverlayTransform& tb, int canvasWidth, int canvasHeight, int variant, float progress);
    int drawRotateDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode,
        const OverlayTransform& ta, const OverlayTransform& tb, int canvasWidth, int canvasHeight, int variant,
        float progress);
    int drawShakeDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode, const OverlayTransform& ta,
        const OverlayTransform& tb, int canvasWidth, int canvasHeight, int variant, float progress);
    int drawOverlayDualClip(const VideoFrameYuv420& a, int fitMode, const OverlayTransform& ta, int canvasWidth,
        int canvasHeight, int variant, float progress);
    // Plate B is not needed by the overlay family (pass an unallocated slot).
    int drawDualClipFromPlates(const PlateRef& plateA, const PlateRef& plateB, int canvasWidth, int canvasHeight,
        const PlateTransitionParams& params);
    // The shared unit quad: binds its vertex array, draws its six indices, unbinds it.
    void drawUnitQuad();
    // Blur, chroma key, filter and cutout stages. Each draws the clip through its inner draw into a
    // scratch target and composites the processed result, premultiplied, over the framebuffer
    // bound at the call. The inner draw receives the clip's destination (x, y, width, height) and
    // the canvas size inside the scratch, draws into the bound framebuffer and answers 0 or a
    // negative code, which the stage passes through.
    using StageInnerDraw = std::function<int(int x, int y, int width, int height, int canvasWidth, int canvasHeight)>;
    // blurType 1 Gaussian, 2 horizontal motion, 3 vertical motion, 4 zoom about (centerX, centerY).
    int applyBlurredOverlay(int x, int y, int width, int height, int canvasWidth, int canvasHeight, int blurType,
        double radius, double centerX, double centerY, const StageInnerDraw& innerDraw);
    // One separable Gaussian pass from `sourceTexture` into `targetFramebuffer` (w x h).
    void gaussianBlurPass(std::uint32_t sourceTexture, std::uint32_t targetFramebuffer, float sigmaPx, float dirX,
        float dirY, int width, int height, float texScaleX, float texScaleY);
    int applyChromaKeyedOverlay(
        int x, int y, int width, int height, int canvasWidth, int canvasHeight, const StageInnerDraw& innerDraw);
    // Keys the area (0, 0, w, h) of the picture bound for drawing in place.
    int applyChromaKeyToRgbaTexture(int width, int height);
    int applyFilteredOverlay(int x, int y, int width, int height, int canvasWidth, int canvasHeight,
        const std::string& lutPath, const StageInnerDraw& innerDraw);
    // Grades `texture` (premultiplied RGBA) into the area (0, 0, w, h) of the framebuffer bound
    // for drawing, normally the one whose colour attachment is that texture.
    int applyFilterToRgbaTexture(std::uint32_t texture, int width, int height, const std::string& lutPath);
    // Single passes for the effect runner (no clear of the target; blending off).
    bool applyLutPass(std::uint32_t sourceTexture, std::uint32_t targetFramebuffer, std::int64_t filterId,
        const std::string& lutPath, float intensity, int width, int height, float texScaleX, float texScaleY);
    bool applyAdjustPass(const std::map<std::string, float>& kernelParams, std::uint32_t sourceTexture,
        std::uint32_t targetFramebuffer, int width, int height, float texScaleX, float texScaleY);
    // Cuts the clip drawn by `clipStep` (into a W x H scratch, at (0, 0)) by the staged matte,
    // with the staged feather, expand and stroke.
    int applyCutoutMatte(int x, int y, int width, int height, int canvasWidth, int canvasHeight, int fitMode,
        const OverlayTransform& transform, const StageInnerDraw& clipStep);
    // Cuts the region (x, y, w, h) of the RGBA plate bound for drawing in place.
    int applyCutoutToRgbaTexture(std::uint32_t texture, int textureWidth, int textureHeight, int x, int y, int width,
        int height, int fitMode, const CutoutCrop& crop, const OverlayTransform& transform);
    // Mask stage and the chained overlay variants (MaskStage.cpp, OverlayVariants.cpp).
    // The mask stage draws the layer through `inner` into a scratch of dstW x dstH, then
    // composites it through the mask at the destination of the bound framebuffer (0 drawn, -7
    // does not apply, -2 scratch failed, else the inner draw's code). `inner` takes no argument.
    template <class InnerDraw>
    int applyMaskOverlay(int dstX, int dstY, int dstW, int dstH, int targetW, int targetH, const MaskModel& mask,
        float extraRotationDeg, int aspectW, int aspectH, InnerDraw&& inner, const MaskModel* animMask,
        bool fullPreview)
    {
        return runMaskStage(dstX, dstY, dstW, dstH, targetW, targetH, mask, extraRotationDeg, aspectW, aspectH,
            std::function<int()>(std::forward<InnerDraw>(inner)), animMask, fullPreview);
    }
    int runMaskStage(int dstX, int dstY, int dstW, int dstH, int targetW, int targetH, const MaskModel& mask,
        float extraRotationDeg, int aspectW, int aspectH, const std::function<int()>& inner,
        const MaskModel* animMask, bool fullPreview);
    // Masks a region (y from the top) of the picture of the framebuffer bound for drawing, whose
    // colour attachment is `tex`, in place.
    int applyMaskToRgbaTexture(std::uint32_t tex, int texW, int texH, int dstX, int dstY, int dstW, int dstH,
        const MaskModel& mask, float extraRotationDeg, int aspectW, int aspectH, bool fullPreview);

    // Overlay variants, named after the per-clip effects they chain (chroma key, blur, filter,
    // then mask; the cutout chain: chroma key, filter, cutout, then blur). Each runs its
    // outermost stage around the next simpler variant and falls back to that variant when the
    // stage does not apply.
    int drawYuvOverlayBlurred(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY, int dstW, int dstH,
        int canvasW, int canvasH, const OverlayTransform& transform, int blurType, double blurRadius,
        double blurCenterX, double blurCenterY);
    int drawYuvOverlayChromaKey(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY, int dstW, int dstH,
        int canvasW, int canvasH, const OverlayTransform& transform);
    int drawYuvOverlayChromaKeyBlurred(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY, int dstW,
        int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType, double blurRadius,
        double blurCenterX, double blurCenterY);
    int drawYuvOverlayChromaKeyFilteredBlurred(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY,
        int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType,
        double blurRadius, double blurCenterX, double blurCenterY, const std::string& lutPath);
    int drawYuvOverlayCutoutChromaKeyFilteredBlurred(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY,
        int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType,
        double blurRadius, double blurCenterX, double blurCenterY, const std::string& lutPath);
    int drawYuvOverlayFiltered(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY, int dstW, int dstH,
        int canvasW, int canvasH, const OverlayTransform& transform, const std::string& lutPath);
    int drawYuvOverlayFilteredBlurred(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY, int dstW,
        int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType, double blurRadius,
        double blurCenterX, double blurCenterY, const std::string& lutPath);
    int drawYuvOverlayMasked(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY, int dstW, int dstH,
        int canvasW, int canvasH, const OverlayTransform& transform, const MaskModel& mask, bool fullPreview);
    int drawYuvOverlayMaskedChromaKeyFilteredBlurred(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY,
        int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, const MaskModel& mask,
        int blurType, double blurRadius, double blurCenterX, double blurCenterY, const std::string& lutPath,
        bool fullPreview);
    int drawYuvOverlayMaskedFilteredBlurred(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY, int dstW,
        int dstH, int canvasW, int canvasH, const OverlayTransform& transform, const MaskModel& mask, int blurType,
        double blurRadius, double blurCenterX, double blurCenterY, const std::string& lutPath, bool fullPreview);
    int drawRgbaPremulOverlayBlurred(const std::uint8_t* pixels, int srcW, int srcH, int dstX, int dstY, int dstW,
        int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType, double blurRadius,
        double blurCenterX, double blurCenterY);
    int drawRgbaPremulOverlayChromaKey(const std::uint8_t* pixels, int srcW, int srcH, int dstX, int dstY, int dstW,
        int dstH, int canvasW, int canvasH, const OverlayTransform& transform);
    int drawRgbaPremulOverlayChromaKeyBlurred(const std::uint8_t* pixels, int srcW, int srcH, int dstX, int dstY,
        int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType,
        double blurRadius, double blurCenterX, double blurCenterY);
    int drawRgbaPremulOverlayChromaKeyFilteredBlurred(const std::uint8_t* pixels, int srcW, int srcH, int dstX,
        int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType,
        double blurRadius, double blurCenterX, double blurCenterY, const std::string& lutPath);
    int drawRgbaPremulOverlayFiltered(const std::uint8_t* pixels, int srcW, int srcH, int dstX, int dstY, int dstW,
        int dstH, int canvasW, int canvasH, const OverlayTransform& transform, const std::string& lutPath);
    int drawRgbaPremulOverlayFilteredBlurred(const std::uint8_t* pixels, int srcW, int srcH, int dstX, int dstY,
        int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType,
        double blurRadius, double blurCenterX, double blurCenterY, const std::string& lutPath);
    int drawRgbaPremulOverlayMasked(const std::uint8_t* pixels, int srcW, int srcH, int dstX, int dstY, int dstW,
        int dstH, int canvasW, int canvasH, const OverlayTransform& transform, const MaskModel& mask,
        const MaskModel* animMask, bool fullPreview);
    int drawRgbaPremulOverlayMaskedChromaKeyFilteredBlurred(const std::uint8_t* pixels, int srcW, int srcH, int dstX,
        int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform,
        const MaskModel& mask, int blurType, double blurRadius, double blurCenterX, double blurCenterY,
        const std::string& lutPath, bool fullPreview);
    int drawRgbaPremulOverlayMaskedFilteredBlurred(const std::uint8_t* pixels, int srcW, int srcH, int dstX, int dstY,
        int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, const MaskModel& mask,
        int blurType, double blurRadius, double blurCenterX, double blurCenterY, const std::string& lutPath,
        bool fullPreview);
    // Whole-canvas forms: destination (0, 0, canvasW, canvasH) on a canvas of that size.
    int drawYuvFullscreenBlurred(const VideoFrameYuv420& frame, int fitMode, int canvasW, int canvasH,
        const OverlayTransform& transform, int blurType, double blurRadius, double blurCenterX, double blurCenterY);
    int drawYuvFullscreenFiltered(const VideoFrameYuv420& frame, int fitMode, int canvasW, int canvasH,
        const OverlayTransform& transform, const std::string& lutPath);
    int drawYuvFullscreenFilteredBlurred(const VideoFrameYuv420& frame, int fitMode, int canvasW, int canvasH,
        const OverlayTransform& transform, int blurType, double blurRadius, double blurCenterX, double blurCenterY,
        const std::string& lutPath);
    int drawYuvFullscreenMasked(const VideoFrameYuv420& frame, int fitMode, int canvasW, int canvasH,
        const OverlayTransform& transform, const MaskModel& mask, bool fullPreview);
    int drawYuvFullscreenMaskedFilteredBlurred(const VideoFrameYuv420& frame, int fitMode, int canvasW, int canvasH,
        const OverlayTransform& transform, const MaskModel& mask, const std::string& lutPath, bool fullPreview);

    // The private state, for the other source files of the primitive set and for tests.
    Impl& impl() { return *m_impl; }
    const Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace kx
