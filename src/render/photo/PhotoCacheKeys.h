#pragma once

#include "project/helpers/ColorStrings.h"

#include <string>

namespace kx {

// "src>dst;" for every pair of the map in key order ("" for an empty map).
std::string svgColorMapSignature(const SvgColorMap& colorMap);

// The path itself for an empty colour map, else path + "#" + signature.
std::string makePhotoVariantKey(const std::string& path, const SvgColorMap& colorMap);

// variantKey + "|" + the long edge in decimal ("0" for any edge <= 0).
std::string makePhotoCacheKey(const std::string& variantKey, int maxLongEdge);

// The edge after the last "|" of a cache key; 0 when missing or unreadable.
int parsePhotoCacheKeyEdge(const std::string& cacheKey);

} // namespace kx
