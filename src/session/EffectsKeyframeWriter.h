#pragma once

// Keyframe helpers of the effects controller's keyframed writers: finding or inserting the
// keyframe at a local time without changing the picture, the keyframe list comparisons, the
// playhead window of an item and a few look-ups by uuid. Pure functions over model values.

#include "project/helpers/ColorStrings.h"
#include "project/model/Filter.h"
#include "project/model/Keyframe.h"
#include "project/model/Mask.h"
#include "project/model/SliceLook.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kx {

struct CompositionLayer;
struct PageState;
struct SubtitleItem;
struct SubtitleStyleData;
struct VideoSlice;

// The smallest keyframe match distance, microseconds.
inline constexpr std::int64_t kKeyframeMinToleranceUs = 40000;

// The item's look outside its keyframes: what a keyframe inserted at a local time starts from.
struct KeyframeBase {
    double opacity = 1.0;
    SliceTransform transform;
    double volume = 1.0;
    BlurState blur;
    std::int32_t borderWidth = 0;
    std::uint32_t borderColor = kOpaqueWhiteArgb; // AARRGGBB
    MaskModel mask;
    std::optional<FilterState> filter; // video slices only
    std::int32_t type = keyframe_kind::Visual; // keyframe type of the item
    std::int64_t lengthUs = 0; // keyframes past it are not evaluated
    const SubtitleItem* subtitle = nullptr; // a text item: new keyframes also record its text look
};

// A text item's look at localUs (its keyframes in `list` evaluated over its length) as a text
// keyframe: position, scales, rotation, anchors, offsets, mask and the text values its style
// switches on; withTextFlags adds the bold to width switches.
Keyframe keyframeFromSubtitleAt(
    const std::vector<Keyframe>& list, std::int64_t localUs, const SubtitleItem& item, bool withTextFlags);

// Keyframe match distance at a timeline zoom: 8 pixels as microseconds (at most 500000, 0 for a
// zoom that is not positive), never below kKeyframeMinToleranceUs.
std::int64_t keyframeToleranceUs(double zoomPxPerMs);

// Index of the keyframe nearest to timeUs among those with a non-negative time, when it lies
// within toleranceUs (inclusive; the earlier one in the list on a tie); the list size when none.
std::size_t nearestKeyframeIndex(const std::vector<Keyframe>& list, std::int64_t timeUs, std::int64_t toleranceUs);

// The keyframe at localUs in context.keyframeArray: the nearest within the tolerance, else a new
// keyframe recording the item as it looks at localUs (evaluated from the base and the context),
// inserted in time order. The pointer is into context.keyframeArray.
Keyframe* findOrInsertKeyframeAt(
    KeyframeContext& context, std::int64_t localUs, std::int64_t toleranceUs, const KeyframeBase& base);

// The first keyframe's easing back to none: interpolateType 0 and no curve text.
void resetFirstKeyframeEasing(std::vector<Keyframe>& list);
inline void resetFirstKeyframeCurve(std::vector<Keyframe>& list)
{
    resetFirstKeyframeEasing(list);
}

// True when the lists differ in length, or at some index in time, raw interpolateType or curve
// text (values are not compared): the keyframes the timeline draws moved.
bool keyframeListDiffers(const KeyframeContext& a, const KeyframeContext& b);

// Start and end (exclusive) on the page of the video slice, else music item, else text item with
// this uuid; 0 when none has it.
std::int64_t itemStartUsByUuid(const PageState& page, std::string_view uuid);
std::int64_t itemEndUsByUuid(const PageState& page, std::string_view uuid);
// True exactly when the item has a positive span and 0 <= localUs <= end - start.
bool isLocalTimeInsideItem(const PageState& page, std::string_view uuid, std::int64_t localUs);
inline bool localTimeInsideItem(const PageState& page, std::string_view uuid, std::int64_t localUs)
{
    return isLocalTimeInsideItem(page, uuid, localUs);
}

// Row of the slice in the video track with that uuid; -1 when either is absent.
int sliceIndexInTrack(const PageState& page, std::string_view trackUuid, std::string_view sliceUuid);
inline int rowIndexInTrack(const PageState& page, std::string_view trackUuid, std::string_view sliceUuid)
{
    return sliceIndexInTrack(page, trackUuid, sliceUuid);
}

// 0, 90, 180 or 270: the quarter turn nearest to the angle.
double snapRotationTo90(double degrees);

// The slice's transform at a timeline time (its keyframes evaluated there when it has any).
SliceTransform sliceTransformAt(const VideoSlice& slice, std::int64_t timelineUs);
// The slice's evaluated layer at a timeline time: base look primed, keyframes applied.
CompositionLayer sliceLayerAt(const VideoSlice& slice, std::int64_t timelineUs);

// The fit/fill toggle's keyframed transform write into `context` (a copy of the slice's): the first
// keyframe within the tolerance of the playhead takes position, scale, rotation and axis scales,
// else a new keyframe is inserted there from the slice's look and the target; false when the
// slice has no keyframes, the playhead is outside it or the keyframe already holds the target.
bool writeTransformKeyframeAt(const PageState& page, const VideoSlice& slice, std::int64_t playheadUs,
    const SliceTransform& target, std::int64_t toleranceUs, KeyframeContext& context);

// The layer's filter values and intensity into a keyframe (rounded to 6 decimals; all-zero values
// leave the keyframe without filter values); returns the intensity written.
double copyFilterStateToKeyframe(Keyframe& keyframe, const CompositionLayer& layer);

// Loads a slice's filter state into an evaluation layer (36 values and the intensity).
void setAdjustUniforms(CompositionLayer& layer, const std::optional<FilterState>& filter);
// The layer's 36 filter values rounded to 6 decimals.
std::array<double, FilterAdjustments::kCount> roundedFilterAdjustments(const CompositionLayer& layer);

// The text values of a style record written into a keyframe: the colour, letter spacing, line
// height and size always; the stroke, background and shadow values only when the style has them
// switched on. Other keyframe values stay.
void applyTextStyleToKeyframe(Keyframe& keyframe, const SubtitleStyleData& style);

// A text cut to 2000 UTF-16 units, never splitting a surrogate pair.
QString clampSubtitleText(const QString& text);

} // namespace kx
