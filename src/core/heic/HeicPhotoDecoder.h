#pragma once

#include "core/heif/DecodedPhoto.h"

#include <string>

namespace kx {

// Decodes a HEIC photo to 8-bit RGBA through FFmpeg's demuxer (one video stream per coded image
// item), assembling grid tiles and applying the file's rotation and mirroring from its 'meta' box.
// True when the result holds exactly width x height x 4 bytes.
bool decodeHeicImage(const std::string& utf8Path, DecodedPhoto* out);

// The oriented canvas size of a HEIC photo, without decoding pixels (swapped for quarter turns).
bool probeHeicSize(const std::string& utf8Path, int* outW, int* outH);

} // namespace kx
