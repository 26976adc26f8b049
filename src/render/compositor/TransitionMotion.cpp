#include "render/compositor/DualClipPlateParams.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kx {
namespace {

double bezierAxis(double s, double p1, double p2)
{
    const double u = 1.0 - s;
    return 3.0 * u * u * s * p1 + 3.0 * u * s * s * p2 + s * s * s;
}

double bezierAxisDerivative(double s, double p1, double p2)
{
    const double u = 1.0 - s;
    return 3.0 * u * u * p1 + 6.0 * u * s * (p2 - p1) + 3.0 * s * s * (1.0 - p2);
}

constexpr double kPi = std::numbers::pi;
constexpr float kTenDegreesRad = 0.1745329f;

} // namespace

double clampProgress01(double t)
{
    if (!std::isfinite(t))
        return 0.0;
    return std::clamp(t, 0.0, 1.0);
}

double cubicBezierEase(double x, double x1, double y1, double x2, double y2)
{
    if (std::isnan(x) || x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    constexpr double kTolerance = 1e-5;
    double s = x;
    for (int i = 0; i < 8; ++i) {
        const double err = bezierAxis(s, x1, x2) - x;
        if (std::abs(err) < kTolerance)
            return bezierAxis(s, y1, y2);
        const double d = bezierAxisDerivative(s, x1, x2);
        if (std::abs(d) < 1e-6)
            break;
        s -= err / d;
    }
    double lo = 0.0;
    double hi = 1.0;
    s = x;
    for (int i = 0; i < 24; ++i) {
        const double v = bezierAxis(s, x1, x2);
        if (std::abs(v - x) < kTolerance)
            break;
        if (v < x)
            lo = s;
        else
            hi = s;
        s = 0.5 * (lo + hi);
    }
    return bezierAxis(s, y1, y2);
}

void computeZoomPlateParams(int variant, double progress, ZoomPlateBlock* block, int plateWidth, int plateHeight)
{
    if (block == nullptr)
        return;
    *block = ZoomPlateBlock {};
    const int v = (variant < 0 || variant > 3) ? 0 : variant;
    const double t = clampProgress01(progress);
    const bool out = (v % 2) == 1;
    const bool zoom2 = v >= 2;
    const double W = plateWidth;
    const double H = plateHeight;
    const double d = (plateWidth > 0 && plateHeight > 0) ? std::sqrt(W * W + H * H) : 0.0;
    const double gx = d > 0.0 ? d / (2.0 * W) : 0.707;
    const double gy = d > 0.0 ? d / (2.0 * H) : 0.707;
    if (t < 0.5) {
        const double e = cubicBezierEase(2.0 * t, 0.5, 0.0, 1.0, 0.5);
        const double blur = (out ? 20.0 : -20.0) * e * 0.018;
        if (!zoom2) {
            block->aScale = static_cast<float>(out ? 1.0 + e : 1.0);
            block->aBlurStep = static_cast<float>(blur);
        } else {
            block->aScale = static_cast<float>(out ? 1.0 + 2.0 * e : 1.0 - 0.3 * e);
            const double rot = e * (out ? -kPi / 4.0 : kPi / 4.0);
            block->aRotRadFx = static_cast<float>(rot);
            block->aSlabbyRad = static_cast<float>(0.9 * rot);
            block->aBlurStep = static_cast<float>(blur);
            const double shift = e * (out ? -0.01 : 0.01);
            block->aSoulShift[0] = static_cast<float>(shift * gx);
            block->aSoulShift[1] = static_cast<float>(shift * gy);
        }
    } else {
        const double e = cubicBezierEase(2.0 * t - 1.0, 0.0, 0.5, 0.0, 1.0);
        const double blur = (out ? 30.0 * e - 30.0 : 30.0 - 30.0 * e) * 0.018;
        if (!zoom2) {
            block->bBlurStep = static_cast<float>(blur);
            if (!out)
                block->bScale = static_cast<float>(2.0 - e);
        } else {
            block->bScale = static_cast<float>(out ? 0.7 + 0.3 * e : 2.0 - e);
            block->bBlurStep = static_cast<float>(blur);
            const double rot = (1.0 - e) * (out ? kPi / 4.0 : -kPi / 4.0);
            block->bRotRadFx = static_cast<float>(rot);
            block->bSlabbyRad = static_cast<float>(0.9 * rot);
            const double shift = (1.0 - e) * (out ? -0.01 : 0.01);
            block->bSoulShift[0] = static_cast<float>(shift * gx);
            block->bSoulShift[1] = static_cast<float>(shift * gy);
        }
    }
}

void computeRotatePlateParams(int variant, double progress, RotatePlateBlock* block)
{
    if (block == nullptr)
        return;
    *block = RotatePlateBlock {};
    const int v = (variant < 0 || variant > 3) ? 0 : variant;
    const double t = clampProgress01(progress);
    const bool ccw = (v % 2) == 1;
    const bool firstHalf = t < 0.5;
    const double u = firstHalf ? 2.0 * t : 2.0 - 2.0 * t;
    const double e = cubicBezierEase(u, 0.88, 0.0, 0.92, 0.68);
    const auto blurAngle = static_cast<float>(kTenDegreesRad * e);
    if (v < 2) {
        if (firstHalf) {
            block->aAngleRad = static_cast<float>(e * (ccw ? -kPi : kPi));
            block->aBlurAngleRad = blurAngle;
            block->aScale = static_cast<float>(1.0 + 1.8 * e);
        } else {
            block->bAngleRad = static_cast<float>(ccw ? kPi * e - 2.0 * kPi : 2.0 * kPi - kPi * e);
            block->bScale = static_cast<float>(1.0 + 1.8 * e);
            block->bBlurAngleRad = blurAngle;
        }
    } else {
        block->rotPivot[1] = 1.0f;
        if (firstHalf) {
            block->aAngleRad = static_cast<float>(e * (ccw ? kPi / 6.0 : -kPi / 6.0));
            block->aBlurAngleRad = blurAngle;
        } else {
            block->bAngleRad = static_cast<float>(e * (ccw ? -kPi / 6.0 : kPi / 6.0));
            block->bBlurAngleRad = blurAngle;
        }
    }
}

void computeShakePlateParams(int variant, double progress, ShakePlateBlock* block)
{
    if (block == nullptr)
        return;
    *block = ShakePlateBlock {};
    const int v = (variant < 0 || variant > 7) ? 0 : variant;
    const double t = clampProgress01(progress);
    static constexpr double kDir[4][2] = { { -1.0, 0.0 }, { 1.0, 0.0 }, { 0.0, 1.0 }, { 0.0, -1.0 } };
    const double x = kDir[v % 4][0];
    const double y = kDir[v % 4][1];
    const double k = v < 4 ? 0.7 : 0.0;
    const double p = k * x + y;
    const double q = x - k * y;
    const double g = t < 0.5 ? cubicBezierEase(t, 0.8, 0.0, 0.2, 1.0) : -cubicBezierEase(1.0 - t, 0.8, 0.0, 0.2, 1.0);
    block->translateUV[0] = static_cast<float>(-0.8 * g * q);
    block->translateUV[1] = static_cast<float>(0.8 * g * p);
    const double len = std::sqrt(p * p + q * q);
    const double r = 0.25 * std::abs(g);
    if (len > 1e-6) {
        block->motionBlurOffsetUV[0] = static_cast<float>(q / len * r);
        block->motionBlurOffsetUV[1] = static_cast<float>(-p / len * r);
    }
}

} // namespace kx
