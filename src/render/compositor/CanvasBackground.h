#pragma once

// The paint request of one clip's canvas background: resolved by the background preparation,
// painted by the backends' clear and by the clip plate renderer. A plain value record; pointers
// are borrowed from the caches that own the pixels and the frame.

#include "project/model/SliceLook.h"
#include "render/compositor/OverlayPlacement.h"

#include <array>
#include <cstdint>

namespace kx {

struct VideoFrameYuv420;

struct CanvasBackground {
    // BackgroundType of the model: 0 solid, 1 gradient, 3 image, 4 live frame (blur, 2, is 4)
    std::int32_t kind = toInt(BackgroundType::Solid);
    std::uint32_t colour = 0; // only the RGB bytes are used
    const std::uint8_t* pixels = nullptr; // premultiplied RGBA, width*4 bytes per row, top first
    std::int32_t width = 0;
    std::int32_t height = 0;
    const VideoFrameYuv420* frame = nullptr; // live frame for kTypeLiveFrame
    std::int32_t fitMode = 1; // full-screen draw fit: 1 = fill (cover)
    OverlayPlacement placement {};
    bool filterEnabled = false;
    std::int64_t filterId = 0; // negative: no LUT
    float filterIntensity = 1.0f;
    std::array<float, 12> filterAdjust {};
    std::array<float, 24> filterHsl {};
    const char* lutPath = "";

    // A request of the stored kind and colour; the blur kind becomes the live-frame kind.
    static CanvasBackground request(std::int32_t storedKind, std::uint32_t colour)
    {
        CanvasBackground bg;
        bg.kind = storedKind == toInt(BackgroundType::Blur) ? toInt(BackgroundType::LiveFrame) : storedKind;
        bg.colour = colour;
        return bg;
    }
};

} // namespace kx
