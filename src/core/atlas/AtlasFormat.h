#pragma once
// Constants of the thumbnail atlas and of its sidecar file ("KXAT", version 4).
//
// File layout, little-endian, no padding:
//   0  "KXAT" 00 00 00 <version byte>     16  thumbHeight (u32)    28  count (u32)
//   8  version (u32)                       20  gridCols (u32)       32  layout (u64, written as 1)
//   12 thumbWidth (u32)                    24  gridRows (u32)       40  reserved (8 bytes)
//   48 anchorUs (u32)   52 flagsV2 (u32)   56 anchors (count x i64)  then the BGRA pixel block.
#include <cstdint>

namespace kx {

inline constexpr std::uint32_t kAtlasVersion = 4;
inline constexpr std::uint64_t kAtlasHeaderBytes = 48;
inline constexpr std::uint64_t kAtlasTailBytes = 8;
inline constexpr std::uint64_t kAtlasAnchorsOffset = kAtlasHeaderBytes + kAtlasTailBytes; // 56

// Bounds of the nominal slot spacing, in microseconds, inclusive.
inline constexpr std::int64_t kAtlasMinAnchorUs = 1000;
inline constexpr std::int64_t kAtlasMaxAnchorUs = 60000000;
inline constexpr std::int64_t kAtlasDefaultAnchorUs = 1000000;

// flagsV2 bits.
inline constexpr std::uint32_t kAtlasFlagSparse = 0x01; // slots sit on keyframes
inline constexpr std::uint32_t kAtlasFlagRotationMask = 0x06; // quarter turns x 2
inline constexpr std::uint32_t kAtlasFlagCoarse = 0x08; // anchor gaps above the limit, kept anyway
inline constexpr std::uint32_t kAtlasFlagDecodedPts = 0x10; // anchors are decoded presentation times

// Rotation step (0..3) carried in flagsV2, and the flag bits for a step (any value, taken mod 4).
inline constexpr int atlasRotationStepOf(std::uint32_t flagsV2)
{
    return static_cast<int>((flagsV2 & kAtlasFlagRotationMask) >> 1);
}
inline constexpr int normaliseRotationStep(int step)
{
    return ((step % 4) + 4) % 4;
}
inline constexpr std::uint32_t atlasRotationBits(int step)
{
    return static_cast<std::uint32_t>(normaliseRotationStep(step)) * 2u;
}

// Most slots one atlas holds (the dense anchor cap).
inline constexpr std::int64_t kAtlasMaxAnchors = 65535;

// Opaque black in the image library's ARGB32 word, the colour of empty or undecodable cells.
inline constexpr std::uint32_t kAtlasOpaqueBlack = 0xff000000u;

} // namespace kx
