#pragma once

// Upload of a premultiplied RGBA raster into a GL texture of the preview: RGBA8 with mipmaps,
// trilinear minification, linear magnification, clamped to edge, rows read with an alignment of 1.
// Render thread, GL context current.

#include <cstdint>

namespace kx {

// False when GL reports an error.
bool uploadMipmappedRgbaTexture(std::uint32_t texture, const std::uint8_t* pixels, int width, int height);

// The 64-bit FNV-1a fold used to build content keys of uploaded rasters.
inline std::uint64_t foldContentKey(std::uint64_t key, std::uint64_t value)
{
    constexpr std::uint64_t kFnvPrime = 1099511628211ull;
    for (int i = 0; i < 8; ++i) {
        key ^= (value >> (8 * i)) & 0xffu;
        key *= kFnvPrime;
    }
    return key;
}

} // namespace kx
