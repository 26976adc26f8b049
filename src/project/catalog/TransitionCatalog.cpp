#include "project/catalog/TransitionCatalog.h"

#include <algorithm>
#include <array>

namespace kx {

namespace {

constexpr std::int32_t kNoneType = 1000;

struct FamilyRow {
    const char* name;
    std::int64_t defaultIntervalUs;
    std::array<std::int32_t, 4> variants;
    std::int32_t variantCount;
};

// Indexed by family number.
constexpr std::array<FamilyRow, TransitionFamily::kCount> kFamilies { {
    { "None", 0, { kNoneType }, 1 },
    { "Black", 800000, { 1 }, 1 },
    { "White", 800000, { 2 }, 1 },
    { "Dissolve 1", 800000, { 3 }, 1 },
    { "Dissolve 2", 800000, { 4 }, 1 },
    { "Light", 800000, { 5 }, 1 },
    { "Blur", 800000, { 6 }, 1 },
    { "Pixelate", 800000, { 7 }, 1 },
    { "Blink", 400000, { 8 }, 1 },
    { "Vertical", 800000, { 9 }, 1 },
    { "Horizontal", 800000, { 10 }, 1 },
    { "Zoom 1", 800000, { 20, 21 }, 2 },
    { "Zoom 2", 800000, { 30, 31 }, 2 },
    { "Shake 1", 800000, { 43, 41, 42, 40 }, 4 },
    { "Shake 2", 800000, { 53, 51, 52, 50 }, 4 },
    { "Circle", 600000, { 60, 61 }, 2 },
    { "Push", 600000, { 73, 71, 72, 70 }, 4 },
    { "Rotate 1", 800000, { 81, 80 }, 2 },
    { "Rotate 2", 800000, { 90, 91 }, 2 },
    { "Slide", 600000, { 103, 101, 102, 100 }, 4 },
    { "Wipe", 600000, { 113, 111, 112, 110 }, 4 },
    { "Matte", 800000, { 301 }, 1 },
} };

const FamilyRow* familyRow(std::int32_t family)
{
    if (family < 0 || family >= TransitionFamily::kCount)
        return nullptr;
    return &kFamilies[static_cast<std::size_t>(family)];
}

std::int64_t lengthOrCap(std::int64_t us)
{
    return us <= 0 ? kTransitionMaxIntervalUs : us;
}

} // namespace

std::int32_t transitionFamilyOf(std::int32_t type)
{
    if (type >= 1 && type <= 10)
        return type;
    switch (type) {
    case 20:
    case 21:
        return TransitionFamily::Zoom1;
    case 30:
    case 31:
        return TransitionFamily::Zoom2;
    case 40:
    case 41:
    case 42:
    case 43:
        return TransitionFamily::Shake1;
    case 50:
    case 51:
    case 52:
    case 53:
        return TransitionFamily::Shake2;
    case 60:
    case 61:
        return TransitionFamily::Circle;
    case 70:
    case 71:
    case 72:
    case 73:
        return TransitionFamily::Push;
    case 80:
    case 81:
        return TransitionFamily::Rotate1;
    case 90:
    case 91:
        return TransitionFamily::Rotate2;
    case 100:
    case 101:
    case 102:
    case 103:
        return TransitionFamily::Slide;
    case 110:
    case 111:
    case 112:
    case 113:
        return TransitionFamily::Wipe;
    case 300:
    case 301:
        return TransitionFamily::Matte;
    default:
        return TransitionFamily::None;
    }
}

const char* transitionFamilyName(std::int32_t family)
{
    const FamilyRow* row = familyRow(family);
    return row ? row->name : "";
}

std::span<const std::int32_t> transitionVariantsOf(std::int32_t family)
{
    const FamilyRow* row = familyRow(family);
    if (!row)
        row = &kFamilies[0];
    return { row->variants.data(), static_cast<std::size_t>(row->variantCount) };
}

std::int32_t transitionFirstVariant(std::int32_t family)
{
    return transitionVariantsOf(family).front();
}

std::int32_t transitionVariantCount(std::int32_t family)
{
    return static_cast<std::int32_t>(transitionVariantsOf(family).size());
}

std::int32_t transitionVariantIndexOf(std::int32_t type)
{
    const auto variants = transitionVariantsOf(transitionFamilyOf(type));
    const auto it = std::find(variants.begin(), variants.end(), type);
    return it == variants.end() ? 0 : static_cast<std::int32_t>(it - variants.begin());
}

std::int64_t transitionDefaultIntervalUs(std::int32_t family)
{
    const FamilyRow* row = familyRow(family);
    return row ? row->defaultIntervalUs : 600000;
}

bool isHeadTailTransitionAllowed(std::int32_t type)
{
    switch (transitionFamilyOf(type)) {
    case TransitionFamily::None:
    case TransitionFamily::Black:
    case TransitionFamily::White:
    case TransitionFamily::Vertical:
    case TransitionFamily::Horizontal:
        return true;
    default:
        return false;
    }
}

bool transitionOverlapsBothSlices(std::int32_t type)
{
    if (type == 301)
        return true;
    switch (transitionFamilyOf(type)) {
    case TransitionFamily::Dissolve1:
    case TransitionFamily::Dissolve2:
    case TransitionFamily::Blur:
    case TransitionFamily::Pixelate:
    case TransitionFamily::Circle:
    case TransitionFamily::Push:
    case TransitionFamily::Slide:
    case TransitionFamily::Wipe:
        return true;
    default:
        return false;
    }
}

std::int64_t transitionMaxIntervalUs(std::int32_t type, std::int64_t leftUs, std::int64_t rightUs)
{
    if (transitionOverlapsBothSlices(type)) {
        leftUs /= 2;
        rightUs /= 2;
    }
    return std::min({ kTransitionMaxIntervalUs, lengthOrCap(leftUs), lengthOrCap(rightUs) });
}

std::int64_t transitionMaxIntervalAtJunctionUs(std::int32_t type, std::int64_t leftUs, std::int64_t rightUs)
{
    return std::max(kTransitionMinIntervalUs, transitionMaxIntervalUs(type, leftUs, rightUs));
}

std::vector<std::int32_t> transitionFamiliesTooShort(std::int64_t leftUs, std::int64_t rightUs)
{
    std::vector<std::int32_t> out;
    for (std::int32_t family = 1; family < TransitionFamily::kCount; ++family) {
        if (transitionMaxIntervalUs(transitionFirstVariant(family), leftUs, rightUs) < kTransitionMinIntervalUs)
            out.push_back(family);
    }
    return out;
}

std::int64_t fitCrossInterval(std::int32_t type, std::int64_t intervalUs, std::int64_t prevUs, std::int64_t thisUs)
{
    if (type == kNoneType || intervalUs <= 0 || transitionFamilyOf(type) == TransitionFamily::None)
        return intervalUs;
    const std::int64_t maxUs = transitionMaxIntervalUs(type, prevUs, thisUs);
    if (maxUs >= intervalUs)
        return intervalUs;
    return maxUs < kTransitionMinIntervalUs ? 0 : maxUs;
}

std::pair<std::int32_t, std::int64_t> normalizeHeadTailTransition(std::int32_t type, std::int64_t intervalUs)
{
    const std::int32_t family = transitionFamilyOf(type);
    const std::int32_t normalized = isHeadTailTransitionAllowed(type) ? transitionFirstVariant(family) : kNoneType;
    if (normalized == kNoneType)
        return { kNoneType, 0 };
    std::int64_t us = std::clamp(intervalUs, kTransitionMinIntervalUs, kHeadTailMaxIntervalUs);
    us = ((us + kHeadTailIntervalStepUs / 2) / kHeadTailIntervalStepUs) * kHeadTailIntervalStepUs;
    us = std::clamp(us, kTransitionMinIntervalUs, kHeadTailMaxIntervalUs);
    return { normalized, us };
}

} // namespace kx
