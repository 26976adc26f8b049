#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

// A 3-D colour table: size^3 entries of (red, green, blue), red index fastest, then green, then
// blue: entry (r, g, b) starts at 3 * ((b * size + g) * size + r).
struct LutTable {
    int size = 0;
    std::vector<float> values;
};

// Colour lookup tables of the filter stage. Loads ".cube" and ".3dl" text files and ready-made
// LUT images (anything else, decoded by Qt) once and keeps one 512 x 512 RGBA8 texture per filter
// id (or per path for id 0) until clear(): an 8 x 8 grid of 64 x 64 tiles, tile b (column b mod 8,
// row b div 8) holding blue level b / 63, x the red level and y the green level. A failed load is
// remembered as texture 0 and not retried. Used on the thread whose GL context is current.
class FilterLut {
public:
    // Sides above this are refused: a table holds size^3 entries.
    static constexpr int kMaxTableSize = 256;
    static constexpr int kTextureSize = 512;

    FilterLut() = default;
    ~FilterLut();
    FilterLut(const FilterLut&) = delete;
    FilterLut& operator=(const FilterLut&) = delete;

    // Texture of the filter (0 = no LUT). Ids other than 0 are keyed by id, id 0 by the path.
    std::uint32_t textureFor(std::int64_t filterId, const std::string& path);
    std::uint32_t loadLutFile(const std::string& path);
    std::uint32_t loadCube(const std::string& path);
    std::uint32_t load3DL(const std::string& path);
    std::uint32_t loadHaldPng(const std::string& path);
    static std::uint32_t buildHaldTexture(const LutTable& table);
    // Deletes every cached texture and forgets every id and path.
    void clear();

    // GL-free parts, for tests and tools. The parsers log their warnings with `label` (the path).
    static std::optional<LutTable> parseCube(std::istream& in, const std::string& label);
    static std::optional<LutTable> parse3dl(std::istream& in, const std::string& label);
    // The 512 x 512 RGBA tile image of a table (trilinear resampling unless the size is 64).
    static std::vector<std::uint8_t> buildHaldImage(const LutTable& table);
    // Lower-cased text after the last '.', empty without one.
    static std::string extensionOf(const std::string& path);

private:
    std::unordered_map<std::int64_t, std::uint32_t> m_byId;
    std::unordered_map<std::string, std::uint32_t> m_byPath;
};

} // namespace kx
