#pragma once

// Named mask shapes: the id -> file name table, the outline path data for the preview's
// on-canvas editor, and the signed distance textures the mask stage samples.

#include <cstdint>
#include <string>
#include <string_view>

class QSvgRenderer;

namespace kx {

struct GpuRasterPrimitiveImpl;

// Side of a baked shape distance texture.
inline constexpr int kMaskShapeTextureSize = 512;

// Base name of the shape file of a mask type ("heart" for 5), null outside 4..24.
const char* maskShapeName(int type);

// SVG path data of a shape's outline in its 512 x 512 view box, read from mask_shapes beside the
// program and cached per type; empty when there is none.
std::string maskShapePathData(int type);
// The same lookup in a given mask shapes folder (UTF-8), uncached.
std::string maskShapePathDataIn(const std::string& shapesDir, int type);
// The outline of SVG text: the `d` attribute of the first path element, else the rectangle of
// the first rect element with x, y, width and height; empty when neither is usable.
std::string maskOutlineFromSvgText(std::string_view svg);

namespace gpu {

// Texture of a 512 x 512 raster of the renderer's document: GL_R32F signed distances in texture
// units, negative inside, row 0 at the bottom. Needs a current context.
std::uint32_t bakeShapeSdfTexture(QSvgRenderer& renderer);
// Loads dir/name.svg and bakes it; 0 (warned once per path) when it does not load.
std::uint32_t loadShapeTexture(const std::string& shapesDir, const char* name);
// Cached texture of a named shape type (5..24), loaded on a miss; 0 when it cannot be made.
std::uint32_t resolveMaskShapeTexture(GpuRasterPrimitiveImpl& impl, int type);
// Cached texture of custom SVG text keyed by its FNV-1a hash; 0 for empty or unparsable text.
std::uint32_t loadMaskShapeSdfFromSvgContent(GpuRasterPrimitiveImpl& impl, const std::string& svgText);
// 1 x 1 texture of distance 1.0 (outside everywhere), created on first use.
std::uint32_t shapeSdfFallbackTexture(GpuRasterPrimitiveImpl& impl);
// 64-bit FNV-1a of the bytes.
std::uint64_t fnv1a64(std::string_view bytes);

} // namespace gpu
} // namespace kx
