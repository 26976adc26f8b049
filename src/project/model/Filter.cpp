#include "project/model/Filter.h"

#include <algorithm>

namespace kx {

const std::array<std::string_view, FilterAdjustments::kScalarCount>& FilterAdjustments::listNames()
{
    // "sharpness" is lower case in the list, unlike its neighbours; files spell it "Sharpen".
    static constexpr std::array<std::string_view, kScalarCount> names { "Exposure", "Contrast", "Brightness",
        "Saturation", "Vibrance", "Tempture", "Vignette", "sharpness", "Hue", "Highlight", "Shadow", "NoiseReduction" };
    return names;
}

FilterAdjustments FilterAdjustments::fromList(const FilterState& filter)
{
    FilterAdjustments set;
    for (const FilterAdjustEntry& entry : filter.adjustArray) {
        if (double* slot = set.slotForName(entry.name)) {
            *slot = entry.value;
        }
    }
    std::copy(filter.hsl.begin(), filter.hsl.end(), set.values.begin() + HslBegin);
    return set;
}

bool FilterAdjustments::isNeutral() const
{
    // NaN != 0, so a NaN makes the set non-neutral.
    return std::all_of(values.begin(), values.end(), [](double v) { return v == 0.0; });
}

double* FilterAdjustments::slotForName(std::string_view name)
{
    const auto& names = listNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return &values[i];
        }
    }
    return nullptr;
}

const double* FilterAdjustments::slotForName(std::string_view name) const
{
    return const_cast<FilterAdjustments*>(this)->slotForName(name);
}

void FilterState::setAdjustList(const FilterAdjustments& adjustments)
{
    adjustArray.clear();
    const auto& names = FilterAdjustments::listNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (adjustments.values[i] != 0.0) {
            adjustArray.push_back(FilterAdjustEntry { std::string(names[i]), adjustments.values[i] });
        }
    }
    std::copy(adjustments.values.begin() + FilterAdjustments::HslBegin, adjustments.values.end(), hsl.begin());
}

} // namespace kx
