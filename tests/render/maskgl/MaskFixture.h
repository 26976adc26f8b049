#pragma once
// GL fixture of the mask stage tests: one primitive on an EGL context, helpers to fill a target
// and to read its alpha, and a CPU reference of the mask shader's coverage formulas.
#include "project/model/Mask.h"
#include "render/geometry/MaskGeometry.h"
#include "render/geometry/MaskPath.h"
#include "render/gpu/GpuRasterPrimitive.h"

#include "support/EglContext.h"
#include "support/PrimitiveGlTest.h"
#include "support/RenderTestEnv.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace kx::test {

class MaskGl : public PrimitiveGlTest<MaskGl> {
protected:
    static void fill(const OffscreenTarget& t, float r, float g, float b, float a)
    {
        t.bind();
        glViewport(0, 0, t.width(), t.height());
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Alpha bytes, rows top-down.
    static std::vector<int> alpha(const OffscreenTarget& t)
    {
        const auto rgba = t.readRgba();
        std::vector<int> out(rgba.size() / 4);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = rgba[i * 4 + 3];
        return out;
    }
};

// Coverage of the mask shader at a destination UV (bottom-up), in double precision. `edge` is
// set when the pixel lies within `eps` of a hard edge (its rounding may go either way).
struct Coverage {
    double g = 1.0;
    bool edge = false;
};

inline double smooth01(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

inline Coverage lineCoverage(double dist, double gradual, double eps)
{
    if (gradual <= 0.0)
        return { dist >= 0.0 ? 1.0 : 0.0, std::fabs(dist) < eps };
    return { std::clamp((dist + gradual) / (2.0 * gradual), 0.0, 1.0), false };
}

inline Coverage bandCoverage(double dist, double radius, double gradual, double eps)
{
    if (gradual <= 0.0)
        return { dist <= radius ? 1.0 : 0.0, std::fabs(dist - radius) < eps };
    return { std::clamp((radius + gradual - dist) / (2.0 * gradual), 0.0, 1.0), false };
}

inline Coverage referenceCoverage(const MaskModel& mask, int dstW, int dstH, float extraRotationDeg, int aspectW,
    int aspectH, double u, double v, const MaskModel* anim = nullptr, bool fullPreview = false)
{
    const int effW = aspectW >= 1 ? aspectW : dstW;
    const int effH = aspectH >= 1 ? aspectH : dstH;
    if (mask.ignoreLayerRotation)
        extraRotationDeg = 0.0f;
    MaskParams p;
    if (!computeMaskParams(mask, effW, effH, dstW, dstH, p))
        return { 1.0, false };
    const Mat3f f = maskUvFixMatrix(extraRotationDeg, dstW, dstH, effW, effH);
    const double gu = f[0] * u + f[1] * v + f[2];
    const double gv = f[3] * u + f[4] * v + f[5];
    const double x = gu * p.srcW;
    const double y = gv * p.srcH;
    const double r = p.angleDeg * M_PI / 180.0;
    const double eps = 2.0 / std::min(dstW, dstH) * std::max(p.srcW, p.srcH) * 0.05;
    Coverage c;
    switch (mask.type) {
    case 1:
        c = lineCoverage((y - p.centerY) * std::cos(r) - (x - p.centerX) * std::sin(r), p.gradual, eps);
        break;
    case 2:
        c = bandCoverage(
            std::fabs((y - p.centerY) * std::cos(r) - (x - p.centerX) * std::sin(r)), p.radius, p.gradual, eps);
        break;
    case 3:
        c = bandCoverage(std::hypot(x - p.centerX, y - p.centerY), p.radius, p.gradual, eps);
        break;
    case 4: {
        const double px = x - p.centerX;
        const double py = y - p.centerY;
        const double lx = px * std::cos(r) + py * std::sin(r);
        const double ly = -px * std::sin(r) + py * std::cos(r);
        const double hw = std::max<double>(p.rectHalfW, 0.0001);
        const double hh = std::max<double>(p.rectHalfH, 0.0001);
        const double spread = p.gradual;
        double dist;
        const bool rounded = p.cornerRadius > 0.0f;
        if (!rounded) {
            const double dx = std::fabs(lx) - hw;
            const double dy = std::fabs(ly) - hh;
            dist = std::hypot(std::max(dx, 0.0), std::max(dy, 0.0)) + std::min(std::max(dx, dy), 0.0);
        } else {
            const double cr = std::min({ static_cast<double>(p.cornerRadius), hw, hh });
            const double qx = std::fabs(lx) - (hw - cr);
            const double qy = std::fabs(ly) - (hh - cr);
            dist = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - cr;
        }
        if (spread <= 0.0)
            c = { dist <= 0.0 ? 1.0 : 0.0, std::fabs(dist) < eps };
        else if (!rounded)
            c = { std::clamp((spread - dist) / (2.0 * spread), 0.0, 1.0), false };
        else
            c = { smooth01((spread - dist) / (2.0 * spread)), false };
        break;
    }
    case 20001: {
        const MaskPathPolygon poly = buildMaskPathPolygon(mask, p.srcW, p.srcH, p.centerX, p.centerY, p.angleDeg);
        if (poly.vertexCount() < 3) {
            c = { 1.0, false };
            break;
        }
        MaskPolygon polygon;
        for (int i = 0; i < poly.vertexCount(); ++i)
            polygon.points.push_back({ poly.xy[2 * i], poly.xy[2 * i + 1] });
        const double ppu = ((p.srcH > 0 ? effH / p.srcH : 1.0) + (p.srcW > 0 ? effW / p.srcW : 1.0)) * 0.5;
        const double hw = std::max(p.gradual / 2.0, 1.5 / std::max(ppu, 1e-6));
        c = { smooth01((polygon.signedDistance(x, y) + hw) / (2.0 * hw)), false };
        break;
    }
    default:
        break;
    }
    c.g = std::clamp(c.g, 0.0, 1.0);
    if (mask.isForward)
        c.g = 1.0 - c.g;
    if (anim) {
        MaskParams a;
        if (computeMaskParams(*anim, effW, effH, dstW, dstH, a)) {
            const double ax = u * a.srcW;
            const double ay = v * a.srcH;
            const double ra = a.angleDeg * M_PI / 180.0;
            Coverage w
                = lineCoverage((ay - a.centerY) * std::cos(ra) - (ax - a.centerX) * std::sin(ra), a.gradual, eps);
            if (anim->isForward)
                w.g = 1.0 - w.g;
            c.g *= w.g;
            c.edge = c.edge || w.edge;
        }
    }
    if (fullPreview)
        c.g = 0.25 + 0.75 * c.g;
    return c;
}

} // namespace kx::test
