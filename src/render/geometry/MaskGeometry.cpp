#include "render/geometry/MaskGeometry.h"

#include "render/geometry/MaskPath.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

constexpr std::int32_t kCustomSvg = 5001;
constexpr std::int32_t kCustomShape = 20001;

bool isShapeType(std::int32_t type)
{
    return type >= 5 && type <= 24;
}

} // namespace

bool computeMaskParams(const MaskModel& mask, int effW, int effH, int dstW, int dstH, MaskParams& out)
{
    const std::int32_t type = mask.type;
    if (type <= 0 || (type >= 25 && type != kCustomSvg && type != kCustomShape))
        return false;
    MaskParams p;
    const float ew = static_cast<float>(effW);
    const float eh = static_cast<float>(effH);
    if (ew >= eh) {
        p.srcW = eh != 0.0f ? ew / eh : 1.0f;
        p.srcH = 1.0f;
    } else {
        p.srcW = 1.0f;
        p.srcH = ew != 0.0f ? eh / ew : 1.0f;
    }
    if (isShapeType(type)) {
        out = p;
        return true;
    }
    p.centerX = static_cast<float>(mask.centerX) * p.srcW;
    p.centerY = p.srcH - static_cast<float>(mask.centerY) * p.srcH;
    float deg = static_cast<float>(mask.rotation) * 57.2957763671875f;
    if (deg < 0.0f)
        deg += 360.0f;
    p.angleDeg = 360.0f - std::fmod(deg, 360.0f);
    const float diag = std::sqrt(p.srcW * p.srcW + p.srcH * p.srcH);
    p.gradual = static_cast<float>(mask.spread) * diag * 0.5f;
    if (type == toInt(MaskType::Rectangle)) {
        p.radius = 0.0f;
        p.rectHalfW = static_cast<float>(mask.areaWidth) * p.srcW * 0.5f;
        p.rectHalfH = static_cast<float>(mask.areaHeight) * p.srcH * 0.5f;
        const float px = (dstW > 0 && p.srcW > 0.0f) ? static_cast<float>(dstW) / p.srcW : 1.0f;
        const float py = (dstH > 0 && p.srcH > 0.0f) ? static_cast<float>(dstH) / p.srcH : 1.0f;
        const float d = (px + py) * 0.5f;
        const float shortPx = std::min(2.0f * p.rectHalfH * d, 2.0f * p.rectHalfW * d);
        const float spreadPx = 2.0f * d * p.gradual;
        float cornerPx;
        if (spreadPx > shortPx - 2.0f)
            cornerPx = 1.0f;
        else
            cornerPx = static_cast<float>(mask.cornerRadius) * shortPx * 0.5f * (shortPx - spreadPx) / shortPx;
        p.cornerRadius = d > 0.0f ? cornerPx / d : 0.0f;
    } else {
        p.radius = static_cast<float>(mask.radius) * diag * 0.5f;
    }
    out = p;
    return true;
}

Mat3f maskUvFixMatrix(float thetaDeg, int dstW, int dstH, int effW, int effH)
{
    Mat3f m { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    if (dstW <= 0 || dstH <= 0 || effW <= 0 || effH <= 0 || !(std::fmod(std::fabs(thetaDeg), 360.0f) > 0.001f))
        return m;
    const float t = thetaDeg * 0.017453292f;
    const float c = std::cos(t);
    const float s = std::sin(t);
    const float dw = static_cast<float>(dstW);
    const float dh = static_cast<float>(dstH);
    const float ew = static_cast<float>(effW);
    const float eh = static_cast<float>(effH);
    m[0] = dw * c / ew;
    m[1] = -dh * s / ew;
    m[2] = 0.5f - (dw / 2.0f * c - dh / 2.0f * s) / ew;
    m[3] = dw * s / eh;
    m[4] = dh * c / eh;
    m[5] = 0.5f - (dw / 2.0f * s + dh / 2.0f * c) / eh;
    return m;
}

static Mat3f multiply(const Mat3f& a, const Mat3f& b)
{
    Mat3f r {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    return r;
}

Mat3f computeMaskShapeMatrix(const MaskModel& mask, float srcW, float srcH, float thetaDeg, int dstW, int dstH,
    int effW, int effH)
{
    const Mat3f f = maskUvFixMatrix(thetaDeg, dstW, dstH, effW, effH);
    const float r = std::max(static_cast<float>(mask.radius), 0.0001f);
    const float diag = std::sqrt(srcW * srcW + srcH * srcH);
    float sy = (diag > 0.0f ? srcH / diag : 0.5f) / r;
    float sx = (srcH > 0.0f ? srcW / srcH : 1.0f) * sy;
    if (mask.type == kCustomSvg)
        sx = sy = 1.0f;
    const float a = -static_cast<float>(mask.rotation);
    const float c = std::cos(a);
    const float s = std::sin(a);
    const float cx = static_cast<float>(mask.centerX);
    const float cy = 1.0f - static_cast<float>(mask.centerY);
    const Mat3f sm { sx * c, sy * s, 0.5f - sx * c * cx - sy * s * cy, -sx * s, sy * c, 0.5f + sx * s * cx - sy * c * cy,
        0.0f, 0.0f, 1.0f };
    return multiply(sm, f);
}

float shapeUvPerPixel(const Mat3f& m, int dstW, int dstH)
{
    if (dstW < 1 || dstH < 1)
        return 1.0f;
    return std::sqrt(std::fabs(m[0] * m[4] - m[1] * m[3]) / (static_cast<float>(dstW) * static_cast<float>(dstH)));
}

float maskShapeFeatherHalfPx(const MaskModel& mask, float srcW, float srcH, int effW)
{
    const float diag = std::sqrt(srcW * srcW + srcH * srcH);
    return diag * static_cast<float>(mask.spread) * 0.25f * (srcW > 0.0f ? static_cast<float>(effW) / srcW : 1.0f);
}

std::array<float, 2> maskShapeHalfExtent(const MaskModel& mask, int dstW, int dstH, int aspectW, int aspectH)
{
    const int ew = aspectW > 0 ? aspectW : dstW;
    const int eh = aspectH > 0 ? aspectH : dstH;
    if (ew <= 0 || eh <= 0)
        return { 0.0f, 0.0f };
    if (mask.type == toInt(MaskType::Rectangle))
        return { static_cast<float>(mask.areaWidth * 0.5), static_cast<float>(mask.areaHeight * 0.5) };
    const double m = std::sqrt(double(ew) * ew + double(eh) * eh) * std::max(mask.radius, 0.0001) * 0.5;
    if (dstW < 1 || dstH < 1 || (dstW == ew && dstH == eh))
        return { static_cast<float>(m / ew), static_cast<float>(m / eh) };
    return { static_cast<float>(m / dstW), static_cast<float>(m / dstH) };
}

MaskPathPolygon buildMaskPathPolygon(const MaskModel& mask, float srcW, float srcH, float centerX, float centerY,
    float angleDeg)
{
    MaskPathPolygon result;
    if (!mask.maskPath || mask.maskPath->subpaths.empty())
        return result;
    double tolerance = 0.001;
    MaskPolygon poly = flattenMaskPath(*mask.maskPath, tolerance);
    for (int doublings = 0; poly.points.size() > static_cast<std::size_t>(kMaxMaskPathPoints) && doublings < 12;
         ++doublings) {
        tolerance *= 2.0;
        poly = flattenMaskPath(*mask.maskPath, tolerance);
    }
    result.tolerance = tolerance;
    result.flattenedCount = poly.points.size();
    if (poly.points.size() < 3)
        return result;
    std::vector<MaskVec2> pts;
    if (poly.points.size() > static_cast<std::size_t>(kMaxMaskPathPoints)) {
        const std::size_t count = poly.points.size();
        spdlog::warn("GpuRasterPrimitive: CustomShape mask has {} vertices even at tolerance {}, subsampling to {}",
            count, tolerance, kMaxMaskPathPoints);
        pts.reserve(kMaxMaskPathPoints);
        for (std::size_t j = 0; j < static_cast<std::size_t>(kMaxMaskPathPoints); ++j)
            pts.push_back(poly.points[j * count / kMaxMaskPathPoints]);
        result.subsampled = true;
    } else {
        pts = std::move(poly.points);
    }
    const double angle = static_cast<double>(angleDeg) * 3.14159265358979323846 / 180.0;
    const auto placed = transformMaskPoints(pts, srcW, srcH, centerX, centerY, angle, mask.flipHorizontal,
        mask.flipVertical);
    result.xy.reserve(placed.size() * 2);
    for (const MaskVec2& p : placed) {
        result.xy.push_back(static_cast<float>(p.x));
        result.xy.push_back(static_cast<float>(p.y));
    }
    return result;
}

std::array<float, 7> computeMaskPathBounds(const std::vector<float>& xy)
{
    std::array<float, 7> b {};
    const std::size_t n = xy.size() / 2;
    if (n < 3)
        return b;
    MaskPolygon poly;
    poly.points.reserve(n);
    float minX = xy[0], maxX = xy[0], minY = xy[1], maxY = xy[1];
    for (std::size_t i = 0; i < n; ++i) {
        const float x = xy[2 * i];
        const float y = xy[2 * i + 1];
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        poly.points.push_back({ x, y });
    }
    b[0] = minX;
    b[1] = minY;
    b[2] = maxX;
    b[3] = maxY;
    double best = 0.0;
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            const double x = minX + (j + 0.5) * (double(maxX) - minX) / 16.0;
            const double y = minY + (i + 0.5) * (double(maxY) - minY) / 16.0;
            const double d = poly.signedDistance(x, y);
            if (d > best) {
                best = d;
                b[4] = static_cast<float>(x);
                b[5] = static_cast<float>(y);
                b[6] = static_cast<float>(d);
            }
        }
    }
    return b;
}

} // namespace kx
