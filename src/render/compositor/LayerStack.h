#pragma once

// The input of one composed frame: everything visible at one instant, placed on the canvas and
// decoded by the caller (the preview renderer or the export pipeline). All rectangles are canvas
// pixels with the origin at the top-left; every pointer is borrowed for the frame.

#include "project/model/MagnifierMosaic.h"
#include "project/model/Mask.h"
#include "render/compositor/CanvasBackground.h"
#include "render/compositor/MatteFrame.h"
#include "render/compositor/OverlayPlacement.h"
#include "render/gpu/PlateSlot.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

struct VideoFrameYuv420;
struct DualClipPlateParams;
struct PlateDrawParams;
namespace transition_matte {
struct Entry;
}

// A mask counts only when its kind is 1..24, 5001 or 20001.
inline bool isMaskKindActive(std::int32_t kind)
{
    return (kind >= 1 && kind <= 24) || kind == 5001 || kind == 20001;
}

// One video layer.
struct RenderLayerItem {
    const VideoFrameYuv420* frame = nullptr;
    std::int32_t scaleMode = 0; // 0 contain, 1 cover, 2 stretch
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0; // w or h below 1 makes videos[0] a full-canvas base
    std::int32_t h = 0;
    std::array<double, 4> quadRect {}; // exact sub-pixel destination x, y, w, h
    OverlayPlacement placement {};
    float opacity = 1.0f;
    std::int32_t blendMode = 0;
    std::int32_t borderWidth = 0; // border width setting
    std::uint32_t borderColor = 0; // ARGB
    std::int32_t blurType = 0;
    double blurAmount = 0.0;
    double blurCenterX = 0.5;
    double blurCenterY = 0.5;
    MaskModel mask {};
    bool maskInvert = false;
    bool filterEnabled = false;
    std::int64_t filterId = -1;
    float filterIntensity = 1.0f;
    std::string lutPath;
    std::array<float, 12> filterAdjust {};
    std::array<float, 24> filterHsl {};
    bool chromaKeyEnabled = false;
    ChromaKeyParams chromaKey {}; // key red, green, blue, intensity, spill
    std::array<float, 4> srcRect { 0.0f, 0.0f, 1.0f, 1.0f };
    float cropAngle = 0.0f;
    PlateSlot* plate = nullptr;
    std::int32_t zIndex = 0;
    // Per-frame effect pass (fx or body effect) built by makeRenderLayerItem, and the caller's
    // flag word it copies; null when the layer needs no pass this frame.
    std::int32_t layerFlag = 0;
    std::shared_ptr<PlateDrawParams> effectPass;
};

// One photo, element, mosaic or magnifier layer.
struct PhotoLayerItem {
    const std::uint8_t* pixels = nullptr; // premultiplied RGBA
    // Uploaded GL texture already holding `pixels`, 0 = none (used by the preview only).
    std::uint32_t texture = 0;
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    OverlayPlacement placement {};
    float opacity = 1.0f;
    std::int32_t blendMode = 0;
    std::int32_t borderWidth = 0;
    std::uint32_t borderColor = 0;
    std::int32_t blurType = 0;
    double blurAmount = 0.0;
    double blurCenterX = 0.5;
    double blurCenterY = 0.5;
    MaskModel mask {};
    MaskModel secondMask {};
    bool maskInvert = false;
    bool mosaicEnabled = false;
    std::int32_t mosaicStyle = 0;
    double mosaicSize = 0.0;
    std::string mosaicMask; // SVG of the mosaic's shape, may be empty
    bool magnifierEnabled = false;
    MagnifierModel magnifier {};
    bool filterEnabled = false;
    std::int64_t filterId = -1;
    float filterIntensity = 1.0f;
    std::string lutPath;
    std::array<float, 12> filterAdjust {};
    std::array<float, 24> filterHsl {};
    bool chromaKeyEnabled = false;
    ChromaKeyParams chromaKey {};
    std::array<float, 4> srcRect { 0.0f, 0.0f, 1.0f, 1.0f };
    float cropAngle = 0.0f;
    bool canvasBase = false;
    PlateSlot* plate = nullptr;
    std::int32_t zIndex = 0;
};

// One rasterised text or subtitle layer.
struct TextLayerItem {
    const std::uint8_t* pixels = nullptr; // premultiplied RGBA
    std::uint32_t texture = 0; // uploaded GL texture, 0 = none (used by the preview only)
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    OverlayPlacement placement {};
    float opacity = 1.0f;
    MaskModel mask {};
    MaskModel secondMask {};
    bool maskInvert = false;
    std::int32_t blendMode = 0;
    PlateSlot* plate = nullptr;
};

// The transition of the base clip or photo.
struct LayerStackTransition {
    bool active = false;
    std::int32_t type = 1000; // transition type id (1000: none)
    float progress = 0.0f; // 0 outgoing .. 1 incoming, already eased
    // May be drawn from the two decoded frames when the plates are not both there.
    bool allowYuvFallback = false;
    const VideoFrameYuv420* frameA = nullptr;
    const VideoFrameYuv420* frameB = nullptr;
    std::int32_t scaleMode = 0;
    OverlayPlacement placementA {};
    OverlayPlacement placementB {};
    PlateSlot* plateA = nullptr;
    PlateSlot* plateB = nullptr;
    const transition_matte::Entry* matteSource = nullptr;
    std::shared_ptr<const MatteFrame> matteFrame;

    // Fills the plate-transition parameters of `family` for this transition; false when the
    // parameters are missing, the family is not 1..11 or the type is not one of its variants
    // (the fields written so far stay). Start from a default-constructed record.
    bool buildPlateParams(std::int32_t family, DualClipPlateParams* params) const;
    // The matte family's part of buildPlateParams.
    bool buildMatteParams(DualClipPlateParams* params) const;
};

struct LayerStack {
    std::vector<RenderLayerItem> videos; // videos[0] is the base unless photos[0] is the canvas base
    std::vector<PhotoLayerItem> photos;
    std::vector<TextLayerItem> texts; // drawn last
    CanvasBackground canvasBackground {};
    std::array<std::uint8_t, 4> overlayColor {}; // premultiplied red, green, blue, alpha; alpha 0 = none
    LayerStackTransition transition {};
};

// One entry of a frame's overlay order.
struct PipDrawEntry {
    std::uint8_t kind = 0; // 0 video, 1 photo
    std::uint64_t index = 0; // into videos or photos
    std::int32_t zIndex = 0;
};

} // namespace kx
