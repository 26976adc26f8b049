#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// One named adjustment of a filter's list ("Exposure", "Contrast", ..., "sharpness", ...).
struct FilterAdjustEntry {
    std::string name;
    double value = 0.0;

    bool operator==(const FilterAdjustEntry&) const = default;
};

// Kinds of FilterState::type.
enum class FilterType : std::int32_t {
    None = 0,
    Catalogue = 2000, // a built-in filter named by filterId
    LutFile = 3000, // a lookup-table file named by path
};

constexpr std::int32_t toInt(FilterType t)
{
    return static_cast<std::int32_t>(t);
}

// Number of values in the per-colour block: eight colour ranges (red, orange, yellow, green, cyan,
// blue, violet, crimson), each hue, saturation, lightness.
inline constexpr std::size_t kFilterHslValueCount = 24;

struct FilterAdjustments;

// The filter of a slice.
struct FilterState {
    std::int32_t type = 0;
    std::int64_t filterId = 0;
    double intensity = 1.0;
    std::string name;
    std::string path; // lookup-table file
    std::string extraAdjustArray; // JSON text of list entries this program does not know
    std::vector<FilterAdjustEntry> adjustArray;
    std::int32_t hslVersion = 1;
    std::array<double, kFilterHslValueCount> hsl {};

    // Replaces the named list and the per-colour block from an adjustment set: the twelve scalar
    // values that are not 0 become list entries, in their fixed order; the 24 colour values are
    // copied unchanged.
    void setAdjustList(const FilterAdjustments& adjustments);
    void setAdjustments(const FilterAdjustments& adjustments) { setAdjustList(adjustments); }

    bool operator==(const FilterState&) const = default;
};

// Twelve scalar adjustments followed by the 24 per-colour values, as used by keyframes and layers.
struct FilterAdjustments {
    static constexpr std::size_t kScalarCount = 12;
    static constexpr std::size_t kCount = kScalarCount + kFilterHslValueCount;

    // Indices of the twelve scalar values.
    enum Index : std::size_t {
        Exposure = 0,
        Contrast,
        Brightness,
        Saturation,
        Vibrance,
        Tempture,
        Vignette,
        Sharpness,
        Hue,
        Highlight,
        Shadow,
        NoiseReduction,
        HslBegin, // first of the 24 per-colour values
    };

    std::array<double, kCount> values {};

    FilterAdjustments() = default;

    // Names of the twelve scalar values as the filter's list spells them, in index order.
    static const std::array<std::string_view, kScalarCount>& listNames();

    // The set built from a filter's list (a later entry of the same name wins; unknown names are
    // skipped) and its per-colour block.
    static FilterAdjustments fromList(const FilterState& filter);

    // True when all 36 values are exactly 0 (a NaN is not neutral).
    bool isNeutral() const;

    // The scalar value named `name` (exact, case-sensitive list name), or null.
    double* slotForName(std::string_view name);
    const double* slotForName(std::string_view name) const;
    double* slotByName(std::string_view name) { return slotForName(name); }

    double& operator[](std::size_t i) { return values[i]; }
    double operator[](std::size_t i) const { return values[i]; }

    bool operator==(const FilterAdjustments&) const = default;
};

// Other spellings used across the code base.
using FilterRecord = FilterState;
using FilterAdjustSnapshot = FilterAdjustments;

} // namespace kx
