#include "project/helpers/MaskPathAnchors.h"

namespace kx {

std::optional<std::size_t> commonMaskAnchorCount(const std::vector<MaskPath*>& paths)
{
    if (paths.empty())
        return std::nullopt;
    std::optional<std::size_t> count;
    for (const MaskPath* path : paths) {
        if (!path || path->subpaths.size() != 1)
            return std::nullopt;
        const std::size_t n = path->subpaths.front().points.size();
        if (count && *count != n)
            return std::nullopt;
        count = n;
    }
    return count;
}

bool insertMaskPathAnchor(const std::vector<MaskPath*>& paths, std::size_t edge)
{
    const auto n = commonMaskAnchorCount(paths);
    if (!n || edge >= *n)
        return false;
    for (MaskPath* path : paths) {
        auto& points = path->subpaths.front().points;
        const MaskPathPoint& a = points[edge];
        const MaskPathPoint& b = points[(edge + 1) % *n];
        MaskPathPoint mid;
        mid.x = (a.x + b.x) * 0.5;
        mid.y = (a.y + b.y) * 0.5;
        mid.corner = true;
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(edge + 1), mid);
    }
    return true;
}

bool removeMaskPathAnchor(const std::vector<MaskPath*>& paths, std::size_t index)
{
    const auto n = commonMaskAnchorCount(paths);
    if (!n || index >= *n || *n <= 3)
        return false;
    for (MaskPath* path : paths) {
        auto& points = path->subpaths.front().points;
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return true;
}

} // namespace kx
