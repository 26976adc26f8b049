#pragma once
// The decisions the preview frame provider takes on one slot, as functions of the slot's state:
// the recent-frame map, the invalidation rules of a new request, the stride of play requests, the
// reader instance of an overlay layer, and where a decode pass starts, reuses or absorbs.
// Callers hold the slot's mutex.
#include "core/preview/PreviewSlot.h"

#include <cstdint>
#include <string>

namespace kx {

// Stores the entry under { path, frame bucket } (keeping the 32 most recently used keys).
void rememberRecentFrame(PreviewSlot& slot, const RingEntry& entry);
// The recent frame of `path` in the bucket of `wantUs`; interactive-sized frames only when allowed.
bool lookupRecentFrame(
    PreviewSlot* slot, const std::string& path, std::int64_t wantUs, RingEntry* out, bool allowInteractiveSized);

// Applies the invalidation rules of request `r` (against the slot's previous intent, pushed path
// and displayed time); true when the slot's contents were invalidated (its generation grew).
bool applyRequestInvalidation(PreviewSlot& slot, const VideoFrameRequest& r, bool interactive);
// Tracks the source-time step between consecutive play requests of one file (at most 400 ms).
void trackRequestStride(PreviewSlot& slot, const VideoFrameRequest& r);
// Overlay layers showing the same file as another layer get a reader instance of their own.
void chooseReaderInstance(PreviewSlot& slot, const VideoFrameRequest& r, bool shared);

// Where a play pass decodes first: right after the cursor (the last frame delivered) when the
// request lies within the window around it, else at the request.
std::int64_t playDecodeStartUs(std::int64_t sourceUs, std::int64_t cursorUs, std::int64_t stride, bool samePath);
// A usable ring entry of the same file already answers a scrub request: at most 49.999 ms before
// it (or after it, when the same request repeats).
bool scrubRingAnswers(const PreviewSlot& slot, const VideoFrameRequest& r, bool sameRequest, bool interactive);
// A new play request that a running play pass takes over instead of ending.
bool absorbsPlayRequest(
    const VideoFrameRequest& running, const VideoFrameRequest& pending, std::int64_t decodeAtUs, std::int64_t stride);

} // namespace kx
