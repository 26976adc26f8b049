#pragma once

// The batch of decode requests the preview posts to the frame provider once per synchronisation:
// the current frame of every video layer, look-ahead frames of the layers that start next, the
// next main-track clip while a photo holds the canvas, and the two clips of a shader transition.
// Pure apart from the slot and lane maps it keeps up to date; runs while the GUI thread is blocked.

#include "core/preview/PreviewTypes.h"
#include "project/composition/CompositionFrame.h"
#include "project/model/VideoSlice.h"
#include "ui/preview/renderer/VideoSlotAssignment.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx {

// Decoder slotMap of the two sides of a shader transition.
inline constexpr std::uint64_t kTransitionIncomingSlot = 64;
inline constexpr std::uint64_t kTransitionOutgoingSlot = 65;

// The next main-track video clip behind a photo base and the source time it starts at.
struct NextMainClip {
    std::string path;
    std::int64_t sourceUs = 0;
};

struct FrameRequestContext {
    bool playIntent = false; // playing (or an override / foreign preview plays) and not scrubbing
    std::int32_t canvasHeight = 1080;
    std::optional<NextMainClip> nextMainClip; // only asked for while a photo holds the base
};

struct FrameRequestBatch {
    std::vector<VideoFrameRequest> requests;
    std::string mainPath; // source of the main-track video layer, empty when none
    bool scrub = true; // the provider is told setPaused(scrub)
};

// Refreshes the overlay slotMap and decode laneMap from the snapshot and returns the main path.
std::string assignVideoSlots(
    const CompositionSnapshot& snapshot, bool hasBase, VideoSlotMap& slotMap, DecodeLaneMap& laneMap);

// The snapshot has a main-track video layer or a photo that forms the canvas.
bool snapshotHasBase(const CompositionSnapshot& snapshot);

// Builds the batch for the snapshot's time; `slotMap` and `laneMap` are updated first.
FrameRequestBatch buildVideoFrameRequests(
    const CompositionSnapshot& snapshot, VideoSlotMap& slotMap, DecodeLaneMap& laneMap, const FrameRequestContext& ctx);

// The next main-track video slice starting 0..1 s after `timeUs` (first of equals) and the
// source time its decoder starts at.
std::optional<NextMainClip> nextMainClipAfter(const std::vector<VideoSlice>& mainSlices, std::int64_t timeUs);

// The transition window whose two clips are prerolled: the active one, else the upcoming one;
// null when neither is a between-slice window of a registered shader.
const TransitionWindow* prerolledTransition(const CompositionSnapshot& snapshot);

} // namespace kx
