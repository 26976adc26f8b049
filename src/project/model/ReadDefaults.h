#pragma once

#include "project/model/SliceLook.h"

#include <cstdint>

namespace kx::read_default {

// Values a project document reader assigns when a key is absent, where they differ from what a
// new record holds. Both are deliberate: documents without these keys come from older writers that
// assumed these values, while new records start from what the editor offers first.

// Canvas of a page document without "renderRatioWidth" / "renderRatioHeight" (a new page is
// 1080 x 1080).
inline constexpr std::int32_t kPageCanvasWidth = 1920;
inline constexpr std::int32_t kPageCanvasHeight = 1080;

// Text colours of a text item document: an absent colour, and a stored fill colour of 0, read as
// opaque black (a new item's fill is opaque white).
inline constexpr std::uint32_t kSubtitleColor = kOpaqueBlackArgb;
inline constexpr std::uint32_t kSubtitleFillColor = kOpaqueBlackArgb;

// Background colour of a background model document without "color" (a new record holds opaque
// black). The packed value 255 is what older readers assigned; documents written by this program
// always carry the key.
inline constexpr std::int32_t kBackgroundColor = 255;

} // namespace kx::read_default
