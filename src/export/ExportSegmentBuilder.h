#pragma once

// A page of the open project as the ordered list of export segments, and the two operations that
// shift such a list in time. Reentrant; callable from any thread.

#include "export/ExportSegment.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kx {

struct PageState;

// The page's composition layers (buildAllLayers with `projectFolder`, which may be empty) as
// segments, in the layer builder's order: placeholder photos dropped, reversed clips pointed at
// their baked reversed copies where those exist.
std::vector<ExportSegment> buildExportSegments(const PageState& page, const std::filesystem::path& projectFolder);

// The field-by-field conversion of one layer, with the keyframe origin and span and the sound
// rule (placeholders, photos and texts silent; video silent when muted or faster than 10x).
ExportSegment segmentFromLayer(const CompositionLayer& layer);

// Points every reversed Video segment whose slice carries an existing baked reversed copy at that
// copy, played forward over the mirrored window, silent, with the copy's frame grid. A missing
// copy is logged and the segment stays reversed.
void redirectReversedSegmentsToBakedAsset(std::vector<ExportSegment>& segments, const PageState& page);

// The smallest start of the main track's slices when positive, else 0 (also without a main track).
std::int64_t mainTrackLeadOffsetUs(const PageState& page);

// The name the export controller knows it by.
inline std::int64_t mainTrackStartUs(const PageState& page)
{
    return mainTrackLeadOffsetUs(page);
}

// Cuts the first `cutUs` microseconds off the output timeline; nothing for cutUs <= 0. Segments
// ending at or before the cut are erased; straddling Video and Audio segments move their source
// window to what played at the cut.
void trimSegmentsFront(std::vector<ExportSegment>& segments, std::int64_t cutUs);

// The name the export controller knows it by.
inline void shiftExportSegments(std::vector<ExportSegment>& segments, std::int64_t offsetUs)
{
    trimSegmentsFront(segments, offsetUs);
}

} // namespace kx
