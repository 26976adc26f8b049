#pragma once

#include "core/heif/DecodedPhoto.h"

#include <string>

namespace kx {

// Primary image of a HEIF/HEIC file decoded by libheif into 8-bit RGBA, with the file's
// orientation properties applied. False (and a log line) on any failure.
bool decodeHeifImage(const std::string& utf8Path, DecodedPhoto* out);

// The first embedded thumbnail of the primary image, as 8-bit RGBA. False when the file has none.
bool decodeHeifThumbnail(const std::string& utf8Path, DecodedPhoto* out);

} // namespace kx
