#pragma once

// Natural pixel size of the SVG shape that cuts a mosaic's or magnifier's effect area.

#include "project/model/MagnifierMosaic.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace kx {

// width and height of the first <svg ...> tag that gives width="..." before height="..." (plain
// decimal numbers, rounded half away from zero); (0, 0) when there is none or either is not above 0.
std::pair<std::int32_t, std::int32_t> svgNaturalSize(std::string_view svg);

// The SVG's size, else the mask's stored width and height when both are above 0, else 1000 x 1000.
std::pair<std::int32_t, std::int32_t> mosaicMaskNaturalSize(const MosaicModel& mosaic);

// The SVG's size, else 1000 x 1000.
std::pair<std::int32_t, std::int32_t> magnifierMaskNaturalSize(const MagnifierModel& magnifier);

// Other name of mosaicMaskNaturalSize used by the effect controllers.
inline std::pair<std::int32_t, std::int32_t> resolveSvgMaskSize(const MosaicModel& mosaic)
{
    return mosaicMaskNaturalSize(mosaic);
}

} // namespace kx
