#pragma once

// Evaluation of keyframes into a composition layer: what an animated item looks like at a time.
// Preview, export, the editing session and the controllers all evaluate through these functions.
//
// A segment runs from keyframe A to the later keyframe B and takes its easing from B. Keyframes
// with a negative time are kept in the lists but never evaluated. Values that a keyframe does not
// key (0 text colours and numbers, -1 text switches) keep the layer's current value.

#include "project/model/Keyframe.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kx {

struct CompositionLayer;

// An 8-digit "RRGGBBAA" hex colour (any case) as AARRGGBB; anything else gives the fallback.
std::uint32_t parseRgbaHex8(std::string_view text, std::uint32_t fallback);

// Channel-wise blend of two AARRGGBB colours at e, each channel rounded to nearest (halves away
// from zero) and kept in 0..255 (eased progress may overshoot 0..1).
std::uint32_t blendArgb(std::uint32_t a, std::uint32_t b, double e);

// Blend of two custom mask paths at e: point by point when both are present with the same shape
// (subpath count, closed flags, point counts), else the earlier path below 0.5 and the later one
// from 0.5 on.
std::optional<MaskPath> blendMaskPath(const std::optional<MaskPath>& a, const std::optional<MaskPath>& b, double e);

// Eased progress of the segment that ends at keyframe `to` at raw progress p.
double keyframeSegmentEasing(const Keyframe& to, double p);

namespace KeyframeList {

// Index of the first keyframe with a non-negative time (the list size when none).
std::size_t firstNonNegativeIndex(std::span<const Keyframe> list);

// The keyframes whose time is at most limitUs, in order. Returns `list` itself (no copy) when
// it is empty, the limit is 0 or less, or the limit is at or after the last keyframe;
// otherwise fills `storage` with the selection and returns it.
const std::vector<Keyframe>& selectUpTo(
    const std::vector<Keyframe>& list, std::int64_t limitUs, std::vector<Keyframe>& storage);

// The keyframes to interpolate over a segment of spanUs: selectUpTo under the name the export's
// segment evaluation uses.
inline const std::vector<Keyframe>& collectForSpan(
    const std::vector<Keyframe>& list, std::int64_t spanUs, std::vector<Keyframe>& storage)
{
    return selectUpTo(list, spanUs, storage);
}

// The layer's animated values at local time localTimeUs.
void applyInterpolatedAt(std::span<const Keyframe> list, std::int64_t localTimeUs, CompositionLayer& layer);

} // namespace KeyframeList

// The item's keyframes at local time localTimeUs, ignoring keyframes later than limitUs (the
// item's length) when the list reaches past it; nothing for an empty list.
void applyKeyframeContextAt(
    const KeyframeContext& context, std::int64_t localTimeUs, std::int64_t limitUs, CompositionLayer& layer);

// Same over the whole list, with no selection.
void applyKeyframeContextAllAt(const KeyframeContext& context, std::int64_t localTimeUs, CompositionLayer& layer);

} // namespace kx
