#pragma once

// First step of a live preview frame: the visual layers of the composition snapshot sorted into
// the lists of the video, photo and text passes. Pure; runs on the render thread.

#include "project/composition/CompositionFrame.h"

#include <vector>

namespace kx {

struct ClassifiedLayers {
    std::vector<const CompositionLayer*> videos;
    std::vector<const CompositionLayer*> photos;
    std::vector<const CompositionLayer*> texts;
};

// Whether the snapshot's transition is drawn by the transition pass: an active window between
// two slices whose type has a registered shader.
bool transitionPassOwnsWindow(const TransitionWindow& window);

// Appends the visual layers of `snapshot` in snapshot order (the drawing order of each pass).
// With the transition pass owning the window, only the side on screen of the two video clips
// stays (outgoing before the middle of the window, incoming from the middle on) and the two
// clips' photos are left to the transition pass. Null layer pointers are logged and skipped.
void classifyVisualLayers(
    const std::vector<const CompositionLayer*>& visual, const CompositionSnapshot& snapshot, ClassifiedLayers& out);

// The same over the snapshot's own layers; leaves `out` untouched when the snapshot is not fresh.
void classifyLayers(const CompositionSnapshot& snapshot, bool snapshotFresh, ClassifiedLayers& out);

} // namespace kx
