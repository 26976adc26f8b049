#pragma once

// The operation set a compositor backend offers. There is no virtual base: the frame compositor
// is a function template instantiated once per backend type, and a backend is any type with
// these members (the preview backend inside the Qt Quick scene graph, the offscreen export
// backend, and the test doubles).
//
// State setters (no result):
//   setCanvasBackground(const CanvasBackground&)
//   setOpacity(float)                                  layer opacity, clamped 0..1 by the draws
//   setSrcRect(float x0, float y0, float x1, float y1) one-shot source rectangle
//   setCropAngle(float)                                one-shot crop angle
//   setQuadRect(double x, double y, double w, double h) one-shot exact destination of a plain
//                                                      frame overlay
//   int canvasWidth() const, int canvasHeight() const  the target's size
//
// Every draw returns 0 on success; -7 means "cannot draw this content this way" (the compositor
// may draw it another way); any other value is a failure. Rectangles are canvas pixels (x, y, w,
// h, origin top-left). Groups: blur = (int type, double amount, double centreX, double centreY);
// chroma key = ChromaKeyParams; filter = (std::int64_t id, float intensity, FilterAdjustBlock,
// FilterHslBlock, ..., const std::string& lutPath).
//   renderClear()
//   renderPlateToCanvas(const PlateSlot&, int blendMode)
//   renderDualClipFromPlates(const PlateSlot& a, const PlateSlot& b, const DualClipPlateParams&)
//   renderFrameBlurred(frame, scaleMode, placement, blur)
//   renderFrameMasked(frame, scaleMode, placement, mask, invert)
//   renderFrameMaskedFiltered(frame, scaleMode, placement, mask, id, intensity, adjust, hsl, lut, invert)
//   renderFrameFilteredBlurred(frame, scaleMode, placement, id, intensity, adjust, hsl, blur, lut)
//   renderFrameOverlayBlurred(frame, scaleMode, x, y, w, h, placement, blur)
//   renderFrameOverlayChromaKey(frame, scaleMode, x, y, w, h, placement, key)
//   renderFrameOverlayFilteredBlurred(frame, scaleMode, x, y, w, h, placement, id, intensity, adjust, hsl, blur, lut)
//   renderFrameOverlayMasked(frame, scaleMode, x, y, w, h, placement, mask, invert)
//   renderFrameOverlayMaskedChromaKey(frame, scaleMode, x, y, w, h, placement, mask, key)
//   renderFrameOverlayMaskedFiltered(frame, scaleMode, x, y, w, h, placement, mask, id, intensity, adjust, hsl, lut,
//   invert) renderImageOverlay(pixels, iw, ih, x, y, w, h, placement) renderImageOverlayBlurred(pixels, iw, ih, x, y,
//   w, h, placement, blur) renderImageOverlayChromaKey(pixels, iw, ih, x, y, w, h, placement, key)
//   renderImageOverlayFilteredBlurred(pixels, iw, ih, x, y, w, h, placement, id, intensity, adjust, hsl, blur, lut)
//   renderImageOverlayMasked(pixels, iw, ih, x, y, w, h, placement, mask, secondMask, invert)
//   renderImageOverlayMaskedChromaKey(pixels, iw, ih, x, y, w, h, placement, mask, key)
//   renderImageOverlayMaskedFiltered(pixels, iw, ih, x, y, w, h, placement, mask, id, intensity, adjust, hsl, lut,
//   invert) renderImageOverlayFromTexture(std::uint32_t texture, x, y, w, h, placement)   preview backend only
//   renderDualClip(a, b, scaleMode, placementA, placementB, dirX, dirY, progress, softness, curtainMode)
//   renderDualClipSlide(a, b, scaleMode, placementA, placementB, dirX, dirY, progress, pushMode)
//   renderDualClipDissolve / Circle / Zoom / Rotate / Shake(a, b, scaleMode, placementA, placementB, variant, progress)
//   renderDualClipBlur / Pixelate(a, b, scaleMode, placementA, placementB, progress)
//   renderDualClipOverlay(a, scaleMode, placementA, variant, progress)
//   compositeMosaic(x, y, w, h, style, double size, float opacity, const std::string& shapeSvg)
//   compositeMagnifier(x, y, w, h, const MagnifierModel&, float opacity, placement)
// Frames are `const VideoFrameYuv420&`, placements `OverlayPlacement` by value, masks
// `const MaskModel&`.
//
// Calling order within a frame: setCanvasBackground once; before each direct draw of a layer
// setOpacity, setSrcRect and setCropAngle (setQuadRect only before a plain frame overlay); then
// exactly one draw. All calls happen on the thread that owns the backend's GL context.

#include "render/gpu/DrawTypes.h"

#include <array>
#include <concepts>
#include <cstdint>

namespace kx {

using FilterAdjustBlock = std::array<float, 12>;
using FilterHslBlock = std::array<float, 24>;

// The code a backend returns for "this way of drawing is not available".
inline constexpr int kDrawUnavailable = -7;

// A backend that can draw an uploaded texture (the preview backend); the compositor's instance
// for it draws text layers from their texture.
template <class B>
concept CompositorBackendWithTextureOverlay = requires(B& b, std::uint32_t texture, const OverlayTransform& p)
{
    {
        b.renderImageOverlayFromTexture(texture, 0, 0, 0, 0, p)
        } -> std::convertible_to<int>;
};

} // namespace kx
