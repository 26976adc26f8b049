#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx {

// Largest still the photo decoders produce (2^27 pixels, 512 MiB as RGBA; a 100-megapixel camera
// frame fits). Sizes declared beyond it come only from damaged or hostile files and are refused
// before anything is decoded.
inline constexpr std::int64_t kMaxPhotoPixels = std::int64_t(1) << 27;

// A decoded still photo: tightly packed rows of RGBA (HEIF and HEIC decoders, 4 bytes per pixel)
// or RGB (camera RAW decoders, 3 bytes per pixel). Decoders overwrite all three fields on success;
// after a failure the content is unspecified.
struct DecodedPhoto {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;

    // True when both sides are at least 1 and `pixels` holds exactly width x height x channels bytes.
    bool isValid(int channels) const
    {
        if (width < 1 || height < 1 || channels < 1) {
            return false;
        }
        return pixels.size()
            == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels);
    }
    bool isValidRgb() const { return isValid(3); }
    bool isValidRgba() const { return isValid(4); }
};

} // namespace kx
