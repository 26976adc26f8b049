#pragma once

#include "project/model/SliceLook.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kx {

// Magnifier settings of a magnifier slice.
struct MagnifierModel {
    std::string uuid;
    std::string maskSVGContent;
    std::string coverSVGContent;
    double zoomScale = 2.0;
    std::optional<BorderModel> border = BorderModel { "FFFFFFFF", kMagnifierBorderWidth, 1 };

    // Equal when every field is; a NaN scale or width is never equal.
    bool operator==(const MagnifierModel&) const = default;
};

enum class MosaicStyle : std::int32_t {
    Mosaic = 1,
    Triangle = 2,
    Hexagon = 3,
    Blur = 4,
    Glass = 5,
};

// Mosaic settings of a mosaic slice, with the shape of the mosaic area.
struct MosaicModel {
    std::int32_t type = 1;
    double size = 20.0;
    // Shape of the mosaic area (the "mask" object of the project file).
    std::string uuid;
    std::string maskSvgContent; // SVG text; the file key is "svgContent"
    std::int32_t width = 0;
    std::int32_t height = 0;

    // Other spelling of the shape's SVG text.
    std::string& svgContent() { return maskSvgContent; }
    const std::string& svgContent() const { return maskSvgContent; }

    bool operator==(const MosaicModel&) const = default;
};

} // namespace kx
