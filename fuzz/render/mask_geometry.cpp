// Mask geometry on arbitrary bytes: the first byte chooses between the shape outline scanner
// (the rest as SVG text) and custom-path flattening and polygon building (the rest read as
// anchors of doubles, NaN and infinities included). Neither may crash, hang or grow without
// bound: a cubic is split at most 16 levels deep and the polygon is capped at 128 vertices.
#include "render/geometry/MaskGeometry.h"
#include "render/geometry/MaskPath.h"
#include "render/gpu/MaskShapes.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

struct Quiet {
    Quiet() { spdlog::set_level(spdlog::level::off); }
};

double readDouble(const std::uint8_t*& p, const std::uint8_t* end)
{
    double v = 0.0;
    if (end - p >= static_cast<std::ptrdiff_t>(sizeof v)) {
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
    } else {
        p = end;
    }
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Quiet quiet;
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    const std::uint8_t* p = data + 1;
    const std::uint8_t* end = data + size;
    if ((mode & 1) == 0) {
        const std::string d = kx::maskOutlineFromSvgText(std::string_view(reinterpret_cast<const char*>(p), end - p));
        if (d.size() > size)
            std::abort();
        return 0;
    }
    kx::MaskModel mask;
    mask.type = 20001;
    mask.flipHorizontal = (mode & 2) != 0;
    mask.flipVertical = (mode & 4) != 0;
    mask.rotation = readDouble(p, end);
    mask.spread = readDouble(p, end);
    kx::MaskSubpath sub;
    // At most 16 anchors, so one flattening holds at most 16 x 65536 points.
    while (p < end && sub.points.size() < 16) {
        const std::uint8_t flags = *p++;
        kx::MaskPathPoint pt;
        pt.x = readDouble(p, end);
        pt.y = readDouble(p, end);
        if (flags & 1) {
            pt.inHandleX = readDouble(p, end);
            pt.inHandleY = readDouble(p, end);
        }
        if (flags & 2) {
            pt.outHandleX = readDouble(p, end);
            pt.outHandleY = readDouble(p, end);
        }
        sub.points.push_back(pt);
    }
    mask.maskPath = kx::MaskPath { { sub } };
    kx::MaskParams params;
    if (!kx::computeMaskParams(mask, 1920, 1080, 1920, 1080, params))
        std::abort();
    const auto poly
        = kx::buildMaskPathPolygon(mask, params.srcW, params.srcH, params.centerX, params.centerY, params.angleDeg);
    if (poly.vertexCount() > kx::kMaxMaskPathPoints)
        std::abort();
    const auto bounds = kx::computeMaskPathBounds(poly.xy);
    (void)bounds;
    kx::MaskPolygon polygon;
    for (int i = 0; i < poly.vertexCount(); ++i)
        polygon.points.push_back({ poly.xy[2 * i], poly.xy[2 * i + 1] });
    (void)polygon.signedDistance(params.centerX, params.centerY);
    return 0;
}
