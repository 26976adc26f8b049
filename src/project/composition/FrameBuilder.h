#pragma once

#include "project/composition/CompositionFrame.h"

#include <cstdint>
#include <vector>

namespace kx {

struct PageState;

// Stable sort into drawing order: ascending zOrder; at an equal zOrder, main-track layers first.
void sortLayersForDrawing(std::vector<CompositionLayer>& layers);

// The evaluation steps of one layer at timeline time t, in order: keyframes, animation presets,
// text animation (when `withTextAnimation`) and zoom.
void evaluateLayerAt(CompositionLayer& layer, std::int64_t t, bool withTextAnimation = true);

// Composes one frame from a page's layers and windows: copies of the layers active at t in
// drawing order, the transition active at t with its outgoing and incoming video or photo layers,
// the next between-slice transition starting within 1.5 s, every layer evaluated at t. No preroll
// layers (the editing session plans those).
// The frame's active transition at t (with its two layers) or, when none is active, the next
// transition between two slices that starts within 1.5 s.
void attachFrameTransitions(const std::vector<CompositionLayer>& layers, const std::vector<TransitionWindow>& windows,
    std::int64_t t, CompositionFrame& frame);

// evaluateLayerAt for every layer of the frame and, without text animation, its transition's two layers.
void evaluateFrameLayersAt(CompositionFrame& frame, std::int64_t t);

CompositionFrame composeFrame(
    const std::vector<CompositionLayer>& layers, const std::vector<TransitionWindow>& windows, std::int64_t t);

// composeFrame over the page's own layers (built without a project folder) and windows.
CompositionFrame buildFrameAt(const PageState& page, std::int64_t t);

} // namespace kx
