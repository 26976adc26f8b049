#pragma once

// Where a slice's picture sits on the canvas when it moves between the main track and an overlay
// track, by the compositor's rectangle rules (render/geometry). Pure functions; any thread.

#include "project/model/VideoSlice.h"
#include "render/geometry/LayerGeometry.h"
#include "render/geometry/SliceLayerTransform.h"

#include <cstdint>

namespace kx {

// Base rectangle of a main-track slice before its transform (photo canvas rectangle, or the fit /
// cover of the video in the canvas by its scale mode).
LayerRect mainBaseRect(int canvasW, int canvasH, const VideoSlice& slice, std::int32_t scaleMode);
// Base rectangle of an overlay slice before its transform (cascade index 0): the automatic
// overlay square for pipBaseRectVersion below 2, else the versioned overlay rectangle.
LayerRect overlayBaseRect(int canvasW, int canvasH, const VideoSlice& slice);
// A base rectangle carried through a slice transform onto the canvas (unrotated).
LayerRect displayedRect(int canvasW, int canvasH, const LayerRect& base, const SliceTransform& t);

struct PipPreserveResult {
    bool applied = false; // false: degenerate sizes, the copy's transform left as it was
    bool natural = false; // the source was untouched: natural size, version 2
    LayerRect main;
    LayerRect pipAuto;
    LayerRect displayed;
};

// Rewrites the overlay copy's transform (and perhaps its scale mode) so that it shows the picture
// where the main-track source showed it; an untouched source becomes its natural size (never
// larger than the canvas fit).
PipPreserveResult computePipPreserveTransform(int canvasW, int canvasH, const VideoSlice& source, VideoSlice& copy);

// The scale that keeps an overlay slice's displayed size once it is a main-track slice with
// `newScaleMode`; nullopt-like -1 when a base width is not positive.
double mainScaleKeepingOverlaySize(int canvasW, int canvasH, const VideoSlice& overlay, std::int32_t newScaleMode);

} // namespace kx
