#pragma once

// Anchor edits of custom mask paths that must keep matching anchors (a mask and the masks of its
// keyframes). Every edit is all or nothing: each path of the list changes the same way, or none.

#include "project/model/Mask.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace kx {

// The anchor count every path of the list shares: defined when the list is not empty, no entry
// is null, each path has exactly one subpath and all of them hold as many points as the first.
std::optional<std::size_t> commonMaskAnchorCount(const std::vector<MaskPath*>& paths);

// Inserts the midpoint of edge `edge` (point edge to point (edge + 1) mod n) after point `edge`
// of every path: no handles, a corner. False (nothing changed) without a common count or when
// edge >= n.
bool insertMaskPathAnchor(const std::vector<MaskPath*>& paths, std::size_t edge);
// Removes point `index` of every path. False (nothing changed) without a common count, when
// index >= n, or when n <= 3 (a path keeps at least three points).
bool removeMaskPathAnchor(const std::vector<MaskPath*>& paths, std::size_t index);

inline bool insertAnchorAtEdge(const std::vector<MaskPath*>& paths, std::size_t edge)
{
    return insertMaskPathAnchor(paths, edge);
}
inline bool removeAnchorAt(const std::vector<MaskPath*>& paths, std::size_t index)
{
    return removeMaskPathAnchor(paths, index);
}

} // namespace kx
