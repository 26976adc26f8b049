#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Program binary cache files: one file per program, "<16 lowercase hex digits>.bin", holding
// (little-endian) the magic "KXSC", the driver's binary format (u32), the binary's byte count
// (u32) and the binary. A reader takes exactly that many bytes after the 12-byte header and
// ignores anything after them. Every problem with a file means "no usable file": the caller
// compiles and rewrites it. Nothing here logs.

inline constexpr std::uint32_t kProgramBinaryMaxLength = 0x4000000; // 64 MiB

struct ProgramBinaryFile {
    std::uint32_t format = 0;
    std::vector<std::uint8_t> binary;
};

// 64-bit FNV-1a over `bytes`, continuing from `hash` (the offset basis for a fresh hash).
inline constexpr std::uint64_t kFnv1aOffsetBasis = 0xcbf29ce484222325ull;
std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash = kFnv1aOffsetBasis);

// The key text of a program: FNV-1a of the two expanded sources, the renderer and the version
// strings, back to back, printed as 16 lowercase hexadecimal digits.
std::string programCacheKey(
    std::string_view vertexText, std::string_view fragmentText, std::string_view renderer, std::string_view version);

// Reads one cache file from a stream (binary mode); nullopt for a wrong magic, a short header, a
// length of 0 or above 64 MiB, or fewer bytes than the length says.
std::optional<ProgramBinaryFile> readProgramBinaryFile(std::istream& in);

// The bytes of a cache file as written by the cache.
std::string encodeProgramBinaryFile(std::uint32_t format, const std::uint8_t* binary, std::uint32_t length);

} // namespace kx
