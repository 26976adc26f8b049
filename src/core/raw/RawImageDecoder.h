#pragma once

#include "core/heif/DecodedPhoto.h"

#include <string>

namespace kx {

// Develops a camera RAW file at full quality with LibRaw's default processing: 8-bit RGB,
// already oriented. False (and a log line) on any failure.
bool decodeRawImage(const std::string& utf8Path, DecodedPhoto* out);

// A quick 8-bit RGB picture of a camera RAW file whose long edge is at most maxLongEdge
// (0 or less: no limit). The embedded preview is preferred; when it is missing, unreadable or
// smaller than the limit, the raw data is developed at half size instead.
bool decodeRawImagePreview(const std::string& utf8Path, DecodedPhoto* out, int maxLongEdge);

// True when the path (ASCII-lower-cased) ends in one of the camera RAW extensions.
bool isRawImagePath(const std::string& utf8Path);

} // namespace kx
