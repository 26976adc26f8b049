#pragma once
// Reads the faces of TrueType / OpenType font files and collections (.ttf, .otf, .ttc) straight
// from their tables, without a font engine: names, weight, italic flag and line height.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kx {

struct FontFace {
    std::string family; // typographic family name, else the family name (UTF-8)
    std::string style; // typographic subfamily name, else the subfamily name, else "Regular"
    std::string postScriptName;
    int weight = 400; // weight class of the OS/2 table, 400 when the table is absent
    bool italic = false; // italic bit of the OS/2 table
    std::int32_t faceIndex = 0; // index of the face within its file (0 for a single font)
    // (hhea ascender - hhea descender) / head units per em; 0 when not positive or a table is missing.
    double lineHeightFactor = 0.0;

    // The name under which the line-height lookup finds a face: its PostScript name.
    const std::string& faceName() const { return postScriptName; }
};

// Collections may declare at most this many faces, and files may be at most this large.
inline constexpr std::uint32_t kMaxFontCollectionFaces = 512;
inline constexpr std::uint64_t kMaxFontFileBytes = 256ull * 1024 * 1024;

// True when the file name's extension (from its last dot; anything after a ":" is not part of
// the name), ASCII-lower-cased, is ".ttf", ".otf" or ".ttc". Looks at the name only.
bool isFontFile(const std::filesystem::path& path);

// The faces of the file in file order. Empty (never throws) when the name fails isFontFile, the
// file cannot be read, is empty or larger than 256 MiB, or is a collection declaring 0 or more
// than 512 faces. A face is left out when its outline version is not 0x00010000, "OTTO" or
// "true", or its naming table is unreadable or gives no family or PostScript name.
std::vector<FontFace> readFontFaces(const std::filesystem::path& path);

// The same reader under the name the bootstrap code uses.
inline std::vector<FontFace> readFontFileFaces(const std::filesystem::path& path)
{
    return readFontFaces(path);
}

// The faces of font data already in memory (same rules as readFontFaces, without the name check).
std::vector<FontFace> parseFontFaces(std::span<const std::uint8_t> data);

} // namespace kx
