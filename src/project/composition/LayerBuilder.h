#pragma once

#include "project/composition/CompositionLayer.h"

#include <filesystem>
#include <vector>

namespace kx {

struct PageState;
struct SubtitleItem;

// The render layers of a page: the video and photo slices of every video track, the text items,
// then the audio items (music, and the speech of text items whose audio lies in the project
// folder), stably sorted by ascending timeline start (ties keep that order). A track whose
// `muted` flag is set contributes nothing. Prefixed project paths ("kxTargetDirectory:///") are
// resolved against projectFolder, which may be empty (no speech layers then).
//
// Skipped with a debug log: slices of non-positive displayDurationUs or without a source path
// (mosaic and magnifier windows need none), music items of non-positive sliceDurationUs or without
// a path, text items of an empty range. A source window past the media end is clamped with a
// warning. The page is not changed; never fails.
std::vector<CompositionLayer> buildAllLayers(const PageState& page, const std::filesystem::path& projectFolder);

// The text style a text item's layer gets (what the preview measures and draws).
TextLayerStyle subtitleStyleFromItem(const SubtitleItem& item);

// Stacking index of an overlay slice: its track's position plus its lane, at most 1000 (the main
// track is 0).
std::int32_t overlayStackingIndex(std::size_t trackIndex, std::int32_t laneIndex);

} // namespace kx
