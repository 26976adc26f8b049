#pragma once

// The drawing operations the clip plate renderer chooses between. The renderer decides which to
// call, in which order and with which state; GpuClipPlatePrimitives carries them out with the
// primitive set, and tests record them.

#include "project/model/Mask.h"
#include "render/compositor/CanvasBackground.h"
#include "render/compositor/ClipBorder.h"
#include "render/compositor/OverlayPlacement.h"
#include "render/gpu/DrawTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace kx {

struct VideoFrameYuv420;
struct MatteFrame;
struct PlateSlot;
struct PlateDrawParams;
class BodyFxPlateStage;
class GpuRasterPrimitive;

// The single combined overlay draw of a clip (mask, chroma key, filter, blur and cutout in one).
enum class ChainedVariant {
    Blurred,
    FilteredBlurred,
    ChromaKeyBlurred,
    ChromaKeyFilteredBlurred,
    MaskedFilteredBlurred,
    MaskedChromaKeyFilteredBlurred,
    CutoutChromaKeyFilteredBlurred,
};

// "drawYuvOverlay..." / "drawRgbaPremulOverlay..." name of a variant (for logs and tests).
std::string chainedPrimitiveName(ChainedVariant variant, bool yuv);

struct ChainedDraw {
    ChainedVariant variant = ChainedVariant::Blurred;
    const VideoFrameYuv420* frame = nullptr; // YUV clips
    const std::uint8_t* rgba = nullptr; // RGBA clips (premultiplied)
    std::int32_t rgbaWidth = 0;
    std::int32_t rgbaHeight = 0;
    std::int32_t scaleMode = 0; // YUV only
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int32_t plateWidth = 0;
    std::int32_t plateHeight = 0;
    OverlayPlacement placement {};
    std::int32_t blurType = 0;
    double blurAmount = 0.0;
    double blurCenterX = 0.5;
    double blurCenterY = 0.5;
    std::string lutPath; // "" when the filter is off
    const MaskModel* mask = nullptr; // masked variants
    bool maskInvert = false;
};

struct ClipCutoutSettings {
    bool enabled = false;
    const VideoFrameYuv420* matte = nullptr;
    float matteValue1 = 0.0f; // feather
    float matteValue2 = 0.0f; // expand
    std::int32_t strokeType = 0;
    float strokeSize = 0.0f;
    float strokeDistance = 0.0f;
    std::array<float, 4> strokeColor { 1.0f, 1.0f, 1.0f, 1.0f };
};

struct ClipFilterSettings {
    bool enabled = false;
    FilterParams params {};
    std::string lutPath;
};

struct ClipChromaKeySettings {
    bool enabled = false;
    ChromaKeyParams params {};
};

class ClipPlatePrimitives {
public:
    virtual ~ClipPlatePrimitives() = default;

    virtual void setFilterParams(const FilterParams& filter) = 0;
    virtual void setChromaKey(const ChromaKeyParams& key) = 0;
    virtual void stageCutoutMatte(const VideoFrameYuv420* matte, float value1, float value2) = 0;
    virtual void setCutoutStroke(int type, float size, float distance, float r, float g, float b, float a) = 0;
    virtual void setOpacity(float opacity) = 0;
    virtual void setSrcRect(float x0, float y0, float x1, float y1) = 0;
    virtual void setCropAngle(float angleRad) = 0;
    virtual void setQuadRect(double x, double y, double w, double h) = 0;
    virtual void stageFxMatte(const MatteFrame* matte) = 0;

    virtual int drawChained(const ChainedDraw& draw) = 0;
    virtual int drawRgbaPremulTexture(std::uint32_t texture, int x, int y, int w, int h, int plateWidth,
        int plateHeight, const OverlayPlacement& placement)
        = 0;
    virtual std::uint32_t resolveOverlayImageTexture(const std::string& path) = 0;
    virtual int drawBorderBar(const std::uint8_t* rgba1x1, const ClipBorderBar& bar, int plateWidth, int plateHeight)
        = 0;
    // The fx pass of a layer (basic when the pass list is empty, v2 otherwise) into the bound plate.
    virtual int drawFx(const PlateDrawParams& params, bool v2, int plateWidth, int plateHeight, int blurType,
        double blurAmount, double blurCenterX, double blurCenterY)
        = 0;
    virtual int paintCanvasBackground(const CanvasBackground& background, int plateWidth, int plateHeight) = 0;
    virtual int drawBodyFx(BodyFxPlateStage& stage, PlateSlot& slot, const PlateDrawParams& params, float opacity,
        int blurType, double blurAmount, double blurCenterX, double blurCenterY)
        = 0;

    // In-place passes over the plate bound for drawing.
    virtual int applyChromaKeyToRgbaTexture(int width, int height) = 0;
    virtual int applyFilterToRgbaTexture(const PlateSlot& slot, const std::string& lutPath) = 0;
    virtual int applyCutoutToRgbaTexture(const PlateSlot& slot, int x, int y, int w, int h, int scaleMode,
        const std::array<float, 4>& crop, float cropAngle, const OverlayPlacement& placement)
        = 0;
    virtual int applyMaskToRgbaTexture(const PlateSlot& slot, int x, int y, int w, int h, const MaskModel& mask,
        float angleDeg, int contentWidth, int contentHeight, bool invert)
        = 0;
};

// The primitive set behind the interface.
class GpuClipPlatePrimitives final : public ClipPlatePrimitives {
public:
    explicit GpuClipPlatePrimitives(GpuRasterPrimitive& prims)
        : m_prims(prims)
    {
    }
    GpuRasterPrimitive& raster() { return m_prims; }

    void setFilterParams(const FilterParams& filter) override;
    void setChromaKey(const ChromaKeyParams& key) override;
    void stageCutoutMatte(const VideoFrameYuv420* matte, float value1, float value2) override;
    void setCutoutStroke(int type, float size, float distance, float r, float g, float b, float a) override;
    void setOpacity(float opacity) override;
    void setSrcRect(float x0, float y0, float x1, float y1) override;
    void setCropAngle(float angleRad) override;
    void setQuadRect(double x, double y, double w, double h) override;
    void stageFxMatte(const MatteFrame* matte) override;
    int drawChained(const ChainedDraw& draw) override;
    int drawRgbaPremulTexture(std::uint32_t texture, int x, int y, int w, int h, int plateWidth, int plateHeight,
        const OverlayPlacement& placement) override;
    std::uint32_t resolveOverlayImageTexture(const std::string& path) override;
    int drawBorderBar(const std::uint8_t* rgba1x1, const ClipBorderBar& bar, int plateWidth, int plateHeight) override;
    int drawFx(const PlateDrawParams& params, bool v2, int plateWidth, int plateHeight, int blurType, double blurAmount,
        double blurCenterX, double blurCenterY) override;
    int paintCanvasBackground(const CanvasBackground& background, int plateWidth, int plateHeight) override;
    int drawBodyFx(BodyFxPlateStage& stage, PlateSlot& slot, const PlateDrawParams& params, float opacity, int blurType,
        double blurAmount, double blurCenterX, double blurCenterY) override;
    int applyChromaKeyToRgbaTexture(int width, int height) override;
    int applyFilterToRgbaTexture(const PlateSlot& slot, const std::string& lutPath) override;
    int applyCutoutToRgbaTexture(const PlateSlot& slot, int x, int y, int w, int h, int scaleMode,
        const std::array<float, 4>& crop, float cropAngle, const OverlayPlacement& placement) override;
    int applyMaskToRgbaTexture(const PlateSlot& slot, int x, int y, int w, int h, const MaskModel& mask, float angleDeg,
        int contentWidth, int contentHeight, bool invert) override;

    // Code of a draw whose stage the primitive set does not offer yet.
    static constexpr int kStageMissing = -90;

private:
    GpuRasterPrimitive& m_prims;
    // Matte staged for the next fx draw, held as the alpha plane the primitive set reads (kept
    // between frames and refilled only when another matte picture arrives).
    std::shared_ptr<VideoFrameYuv420> m_fxMatte;
    std::uint64_t m_fxMatteId = 0;
    bool m_fxMatteStaged = false;
};

} // namespace kx
