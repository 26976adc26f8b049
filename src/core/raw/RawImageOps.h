#pragma once
// Pixel helpers of the camera RAW decoder, kept apart so tests can drive them with synthetic
// LibRaw bitmaps and buffers.
#include "core/heif/DecodedPhoto.h"

#include <libraw/libraw_types.h>

#include <cstddef>
#include <cstdint>

namespace kx::raw {

// Accepts only bitmaps (type 2) of 3 colours at 8 bits whose data holds width x height x 3 bytes.
bool copyBitmapToRgb8(const libraw_processed_image_t& bitmap, DecodedPhoto& out);

// Decodes an embedded JPEG preview with FFmpeg's MJPEG decoder into RGB24.
bool decodeEmbeddedJpeg(const std::uint8_t* bytes, std::size_t length, DecodedPhoto& out);

// Applies LibRaw's orientation code (bit 4 transpose, bit 1 mirror horizontally, bit 2 mirror
// vertically) to a valid RGB record. Codes of 0 or less, or an invalid record, change nothing.
void applyRawFlip(DecodedPhoto& out, int flip);

// Area-averaging downscale of a valid RGB record so that its long edge is at most `limit`.
// A limit of 0 or less, or a record that already fits, is left alone.
void downscaleToLongEdge(DecodedPhoto& out, int limit);

} // namespace kx::raw
