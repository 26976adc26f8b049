#pragma once

// Draws one clip into a plate with all of its per-clip effects (filter, chroma key, blur, mask,
// cutout, border, mockup images, canvas background, fx and body effects). One renderer per GL
// context (the preview and each export); every call runs on that context's thread with the
// context current. Rectangles and lengths are in plate pixels.

#include "project/model/Mask.h"
#include "render/compositor/ClipPlatePrimitives.h"

#include <array>
#include <cstdint>
#include <memory>

namespace kx {

struct VideoFrameYuv420;
struct PlateSlot;
struct PlateDrawParams;
struct CanvasBackground;
class BodyFxPlateStage;

// Everything a plate draw needs besides the picture itself.
struct ClipPlateInputs {
    std::int32_t scaleMode = 0; // YUV only: 0 contain, 1 cover, 2 stretch
    OverlayPlacement placement {};
    std::array<float, 4> crop { 0.0f, 0.0f, 1.0f, 1.0f }; // x0, y0, x1, y1
    float cropAngle = 0.0f;
    std::array<std::int32_t, 4> dstRect {}; // x, y, w, h
    float opacity = 1.0f;
    std::int32_t blurType = 0;
    double blurAmount = 0.0;
    double blurCenterX = 0.5;
    double blurCenterY = 0.5;
    std::int32_t borderWidth = 0;
    std::uint32_t borderColor = 0; // ARGB
    const CanvasBackground* canvasBackground = nullptr; // YUV only
    const PlateDrawParams* plateDrawParams = nullptr; // YUV only
    const ClipFilterSettings* filter = nullptr;
    const ClipChromaKeySettings* chromaKey = nullptr;
    const MaskModel* mask = nullptr;
    const MaskModel* outerMask = nullptr;
    const ClipCutoutSettings* cutout = nullptr;
    const char* overlayPath = nullptr;
    const char* underlayPath = nullptr;
    bool maskInvert = false;
    const std::array<double, 4>* subpixelRect = nullptr; // YUV only
};

class ClipPlateRenderer {
public:
    ClipPlateRenderer();
    ~ClipPlateRenderer();
    ClipPlateRenderer(const ClipPlateRenderer&) = delete;
    ClipPlateRenderer& operator=(const ClipPlateRenderer&) = delete;

    // 0, the first failing draw's code, or -1 when the slot is not allocated.
    int renderYuvToPlate(
        ClipPlatePrimitives& prims, PlateSlot& slot, const VideoFrameYuv420& frame, const ClipPlateInputs& in);
    int renderRgbaToPlate(ClipPlatePrimitives& prims, PlateSlot& slot, const std::uint8_t* rgba, int width, int height,
        const ClipPlateInputs& in);
    int renderTextureToPlate(ClipPlatePrimitives& prims, PlateSlot& slot, std::uint32_t texture,
        const std::uint8_t* rgba, int width, int height, const ClipPlateInputs& in);

    void applyPendingBodyFxEvictions();
    void applyPendingBodyFxPrewarms();
    void setPrewarmEnabled(bool enabled);
    void releaseGl();
    BodyFxPlateStage& bodyFxStage();

    // Clears the plate outside (x, y, w, h) (top-left origin), keeping the scissor state.
    static void clearOutside(const PlateSlot& slot, int x, int y, int w, int h);

private:
    template <class Steps> int withPlate(PlateSlot& slot, Steps&& steps);
    int yuvSteps(ClipPlatePrimitives& prims, PlateSlot& slot, const VideoFrameYuv420& frame, const ClipPlateInputs& in);
    int rgbaSteps(ClipPlatePrimitives& prims, PlateSlot& slot, const std::uint8_t* rgba, int width, int height,
        const ClipPlateInputs& in);
    int afterEffect(
        ClipPlatePrimitives& prims, PlateSlot& slot, const PlateDrawParams& params, const ClipPlateInputs& in);
    int tail(ClipPlatePrimitives& prims, PlateSlot& slot, const ClipPlateInputs& in);
    int applyOuterMask(ClipPlatePrimitives& prims, PlateSlot& slot, const ClipPlateInputs& in);

    std::unique_ptr<BodyFxPlateStage> m_stage;
    std::uint64_t m_evictCursor = 0;
    std::uint64_t m_prewarmCursor = 0;
    bool m_prewarmEnabled = false;
};

} // namespace kx
