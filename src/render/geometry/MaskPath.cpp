#include "render/geometry/MaskPath.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

MaskVec2 mid(MaskVec2 a, MaskVec2 b)
{
    return { (a.x + b.x) * 0.5, (a.y + b.y) * 0.5 };
}

constexpr int kMaxCubicDepth = 15;

} // namespace

double distanceToSegment(MaskVec2 p, MaskVec2 a, MaskVec2 b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 < 1e-12)
        return std::hypot(p.x - a.x, p.y - a.y);
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

void flattenCubic(MaskVec2 p0, MaskVec2 c1, MaskVec2 c2, MaskVec2 p3, double tolerance, int depth,
    std::vector<MaskVec2>& out)
{
    // Non-finite coordinates compare false against the tolerance and would split to the full
    // depth; they end at the depth bound like any other curve.
    if (depth > kMaxCubicDepth
        || (distanceToSegment(c1, p0, p3) <= tolerance && distanceToSegment(c2, p0, p3) <= tolerance)) {
        out.push_back(p3);
        return;
    }
    const MaskVec2 p01 = mid(p0, c1);
    const MaskVec2 p12 = mid(c1, c2);
    const MaskVec2 p23 = mid(c2, p3);
    const MaskVec2 p012 = mid(p01, p12);
    const MaskVec2 p123 = mid(p12, p23);
    const MaskVec2 m = mid(p012, p123);
    flattenCubic(p0, p01, p012, m, tolerance, depth + 1, out);
    flattenCubic(m, p123, p23, p3, tolerance, depth + 1, out);
}

MaskPolygon flattenMaskPath(const std::vector<MaskSubpath>& paths, double tolerance)
{
    MaskPolygon polygon;
    if (paths.empty())
        return polygon;
    const auto& pts = paths.front().points;
    const std::size_t n = pts.size();
    if (n < 3)
        return polygon;
    polygon.points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const MaskPathPoint& a = pts[i];
        const MaskPathPoint& b = pts[(i + 1) % n];
        const bool curved = a.outHandleX && a.outHandleY && b.inHandleX && b.inHandleY;
        if (curved) {
            flattenCubic({ a.x, a.y }, { *a.outHandleX, *a.outHandleY }, { *b.inHandleX, *b.inHandleY }, { b.x, b.y },
                tolerance, 0, polygon.points);
        } else {
            polygon.points.push_back({ b.x, b.y });
        }
    }
    return polygon;
}

MaskPolygon flattenMaskPath(const MaskPath& path, double tolerance)
{
    return flattenMaskPath(path.subpaths, tolerance);
}

std::vector<MaskVec2> transformMaskPoints(const std::vector<MaskVec2>& points, double scaleX, double scaleY,
    double translateX, double translateY, double angle, bool flipX, bool flipY)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    std::vector<MaskVec2> out;
    out.reserve(points.size());
    for (MaskVec2 p : points) {
        if (flipX)
            p.x = -p.x;
        if (flipY)
            p.y = -p.y;
        out.push_back({ (p.x * c - p.y * s) * scaleX + translateX, (p.x * s + p.y * c) * scaleY + translateY });
    }
    return out;
}

std::vector<MaskVec2> transformMaskPoints(const std::vector<MaskVec2>& points, const MaskPlacement& p)
{
    return transformMaskPoints(points, p.scaleX, p.scaleY, p.translateX, p.translateY, p.angle, p.flipX, p.flipY);
}

MaskVec2 maskPointToLocal(double x, double y, double scaleX, double scaleY, double translateX, double translateY,
    double angle, bool flipX, bool flipY)
{
    const double u = scaleX != 0.0 ? (x - translateX) / scaleX : 0.0;
    const double v = scaleY != 0.0 ? (y - translateY) / scaleY : 0.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    MaskVec2 local { u * c + v * s, v * c - u * s };
    if (flipX)
        local.x = -local.x;
    if (flipY)
        local.y = -local.y;
    return local;
}

double MaskPolygon::signedDistance(double x, double y) const
{
    const std::size_t n = points.size();
    if (n < 3)
        return -1.0;
    int winding = 0;
    double minD2 = INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
        const MaskVec2 a = points[i];
        const MaskVec2 b = points[(i + 1) % n];
        const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        if (a.y <= y) {
            if (y < b.y && cross > 0.0)
                ++winding;
        } else if (y >= b.y && cross < 0.0) {
            --winding;
        }
        const double ex = b.x - a.x;
        const double ey = b.y - a.y;
        const double len2 = ex * ex + ey * ey;
        double d2;
        if (len2 < 1e-12) { // an edge shorter than 1e-6
            d2 = (x - a.x) * (x - a.x) + (y - a.y) * (y - a.y);
        } else {
            const double t = std::clamp(((x - a.x) * ex + (y - a.y) * ey) / len2, 0.0, 1.0);
            const double qx = x - (a.x + t * ex);
            const double qy = y - (a.y + t * ey);
            d2 = qx * qx + qy * qy;
        }
        minD2 = std::min(minD2, d2);
    }
    const double d = std::sqrt(minD2);
    return winding != 0 ? d : -d;
}

} // namespace kx
