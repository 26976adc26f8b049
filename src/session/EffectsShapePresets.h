#pragma once

// The built-in magnifier presets and mosaic shapes: the ids stored in a slice to name them and
// their SVG documents. Fixed texts, so that stored projects find their preset again.

#include <cstdint>
#include <string>

namespace kx {

// Preset 0 (round) for any value other than 1..4.
std::string magnifierPresetUuid(std::int32_t preset);
inline std::string magnifierPresetId(std::int32_t preset)
{
    return magnifierPresetUuid(preset);
}
std::string magnifierPresetMaskSvg(std::int32_t preset);
// The decorative cover of presets 3 and 4; empty for the bordered presets.
std::string magnifierPresetCoverSvg(std::int32_t preset);

// Shape 0 (square) for any value other than 1..3.
std::string mosaicShapeUuid(std::int32_t shape);
inline std::string mosaicShapeId(std::int32_t shape)
{
    return mosaicShapeUuid(shape);
}
std::string windowsMosaicShapeSvg(std::int32_t shape);
inline std::string mosaicShapeMaskSvg(std::int32_t shape)
{
    return windowsMosaicShapeSvg(shape);
}
// The built-in shape a mask names: by id first, else by SVG text; -1 when neither matches.
int mosaicShapeIndex(const std::string& maskUuid, const std::string& svgContent);

} // namespace kx
