#pragma once

// The transition vocabulary of the main track: families, their variants in panel order, default
// lengths and the length limits at a junction, at the head and at the tail of a page.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kx {

namespace TransitionFamily {
// Transition families as the transition panel numbers them; Matte covers the script-driven
// types 300 and 301.
enum Family : std::int32_t {
    None = 0,
    Black = 1,
    White = 2,
    Dissolve1 = 3,
    Dissolve2 = 4,
    Light = 5,
    Blur = 6,
    Pixelate = 7,
    Blink = 8,
    Vertical = 9,
    Horizontal = 10,
    Zoom1 = 11,
    Zoom2 = 12,
    Shake1 = 13,
    Shake2 = 14,
    Circle = 15,
    Push = 16,
    Rotate1 = 17,
    Rotate2 = 18,
    Slide = 19,
    Wipe = 20,
    Matte = 21,
};
inline constexpr std::int32_t kCount = 22;
} // namespace TransitionFamily

// Where a transition stands: between two main-track slices, at the start or at the end of the page.
enum class TransitionKind : std::int32_t {
    Cross = 0,
    Head = 1,
    Tail = 2,
};

// Length limits of transitions, microseconds.
inline constexpr std::int64_t kTransitionMinIntervalUs = 200000;
inline constexpr std::int64_t kTransitionMaxIntervalUs = 5000000;
inline constexpr std::int64_t kHeadTailMaxIntervalUs = 2500000;
inline constexpr std::int64_t kHeadTailIntervalStepUs = 100000;

// Family of a type id: 1..21 for the catalogued ids (300 and 301 are the matte family), 0 for
// 1000 and for any other id.
std::int32_t transitionFamilyOf(std::int32_t type);

// English name of a family ("None", "Black", ..., "Wipe", "Matte"); "" for an unknown family.
const char* transitionFamilyName(std::int32_t family);

// Variant type ids of a family in panel cycle order (the first is the family's first variant).
// Family 0 and unknown families give { 1000 }.
std::span<const std::int32_t> transitionVariantsOf(std::int32_t family);
std::int32_t transitionFirstVariant(std::int32_t family);
std::int32_t transitionVariantCount(std::int32_t family);
// Position of a type in its family's variant list; 0 when it is in none.
std::int32_t transitionVariantIndexOf(std::int32_t type);

// Length a family starts with when picked (600000 for a family outside the table).
std::int64_t transitionDefaultIntervalUs(std::int32_t family);

// Only None, Black, White, Vertical and Horizontal may stand at the head or tail of a page.
bool isHeadTailTransitionAllowed(std::int32_t type);

// True for the types whose picture overlaps both slices of the junction (matte 301 and the
// families Dissolve 1, Dissolve 2, Blur, Pixelate, Circle, Push, Slide and Wipe): each slice can
// give at most half of its length to them.
bool transitionOverlapsBothSlices(std::int32_t type);

// Longest length a type may have at a junction between slices of the given timeline lengths: the
// smallest of 5 s and the two lengths (halved first for the overlapping types; a length of 0 or
// less counts as 5 s). May be below kTransitionMinIntervalUs.
std::int64_t transitionMaxIntervalUs(std::int32_t type, std::int64_t leftUs, std::int64_t rightUs);
inline std::int64_t transitionMaxLengthUs(std::int32_t type, std::int64_t leftUs, std::int64_t rightUs)
{
    return transitionMaxIntervalUs(type, leftUs, rightUs);
}

// transitionMaxIntervalUs raised to kTransitionMinIntervalUs.
std::int64_t transitionMaxIntervalAtJunctionUs(std::int32_t type, std::int64_t leftUs, std::int64_t rightUs);
inline std::int64_t maxTransitionIntervalUs(std::int32_t type, std::int64_t leftUs, std::int64_t rightUs)
{
    return transitionMaxIntervalAtJunctionUs(type, leftUs, rightUs);
}

// Families 1..21, ascending, that cannot fit at a junction of these lengths: the maximum of their
// first variant is below kTransitionMinIntervalUs.
std::vector<std::int32_t> transitionFamiliesTooShort(std::int64_t leftUs, std::int64_t rightUs);

// Fits a cross transition into its junction: the interval unchanged unless the type is a known
// family, the interval is positive and the junction's maximum is below it; then 0 when that
// maximum is below kTransitionMinIntervalUs (the transition no longer fits), else the maximum.
std::int64_t fitCrossInterval(std::int32_t type, std::int64_t intervalUs, std::int64_t prevUs, std::int64_t thisUs);

// Makes a head or tail transition valid: families that may stand there become their first
// variant, every other type becomes 1000; the interval is 0 for 1000, else clamped to
// [200000, 2500000], rounded to the nearest 100000 (halves up) and clamped again.
std::pair<std::int32_t, std::int64_t> normalizeHeadTailTransition(std::int32_t type, std::int64_t intervalUs);

} // namespace kx
