#pragma once
// Readers of the ISO-BMFF boxes of a HEIF file that say how a primary image is laid out and
// oriented: primary item, grid tile order ('dimg'), grid rows and columns, canvas size ('ispe'),
// rotation ('irot') and mirroring ('imir'). All integers are big-endian; every read is bounded by
// the enclosing box or buffer, so any byte string is safe input.
#include "core/heif/DecodedPhoto.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx::heic {

// What the 'meta' box says about the primary item (all zero when absent).
struct HeicMeta {
    std::int32_t ispeWidth = 0;
    std::int32_t ispeHeight = 0;
    std::int32_t gridRows = 0;
    std::int32_t gridColumns = 0;
    std::vector<std::uint32_t> dimgOrder; // tile item IDs in raster order
    std::int32_t rotation = 0; // degrees anticlockwise: 0, 90, 180, 270
    bool mirrorHorizontal = false;
};

// One extent of an 'iloc' item.
struct IlocEntry {
    std::uint32_t itemId = 0;
    std::int32_t constructionMethod = 0; // 0 file offset, 1 inside 'idat', 2 item offset
    std::uint64_t offset = 0; // base_offset + extent_offset
    std::uint64_t length = 0;
};

// Upper bound on the extents one 'iloc' may yield: extents whose fields are all zero bytes wide
// consume no input, so without it a small hostile box could describe billions of them.
inline constexpr std::size_t kMaxIlocEntries = 65536;

// Parses the whole file's top-level boxes and fills `meta` from the first 'meta' box.
void parseHeicMeta(const std::uint8_t* data, std::size_t length, HeicMeta& meta);

// Parses the payload of an 'iloc' box (the bytes after its 8-byte header).
std::vector<IlocEntry> parseIloc(const std::uint8_t* payload, std::size_t length);

// Reads the 'ipco' properties that 'ipma' associates with `itemId` inside the 'iprp' payload
// [iprpStart, iprpEnd) of the file and writes ispe size, rotation and mirror; a start of 0 means
// the file has no 'iprp'.
void applyItemTransforms(const std::uint8_t* data, std::size_t length, std::size_t iprpStart, std::size_t iprpEnd,
    std::uint32_t itemId, std::int32_t& ispeWidth, std::int32_t& ispeHeight, std::int32_t& rotation, bool& mirror);

// Turns an RGBA record anticlockwise by 90, 180 or 270 degrees, then mirrors it left to right
// when `mirror` is set.
void rotateMirrorRgba(DecodedPhoto& photo, int rotation, bool mirror);

} // namespace kx::heic
