#include "core/audio/easing/EasingCurves.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kx {

namespace {

// The segment table; each curve below names its rows.
constexpr std::array<EasingSegment, 18> kTable { {
    // 1
    { 0.f, 0.f, 0.42f, 1.f, 1.f, 1.f, 1.f, 1.f },
    // 2
    { 0.f, 0.f, 0.6f, 0.54f, 0.29f, 0.87f, 1.f, 1.f },
    // 3
    { 0.f, 0.f, 0.42f, 0.f, 0.58f, 1.f, 1.f, 1.f },
    // 10007
    { 0.f, 0.f, 0.5f, 0.15f, 0.85f, 0.5f, 1.f, 1.f },
    // 10009
    { 0.f, 0.f, 0.5f, 0.f, 0.65f, 0.1f, 1.f, 1.f },
    // 10011
    { 0.f, 0.f, 0.f, 1.f, 0.f, 1.f, 1.f, 1.f },
    // 10024
    { 0.f, 0.f, 0.1183f, 0.f, 0.1446f, 1.2421f, 0.263f, 1.2421f },
    { 0.263f, 1.2421f, 0.4746f, 1.2421f, 0.5217f, 0.8959f, 0.7333f, 0.8959f },
    { 0.7333f, 0.8959f, 0.8533f, 0.8959f, 0.88f, 1.f, 1.f, 1.f },
    // 10025
    { 0.f, 0.f, 0.1025f, 0.f, 0.1253f, 1.258f, 0.2278f, 1.258f },
    { 0.2278f, 1.258f, 0.3319f, 1.258f, 0.3551f, 0.887f, 0.4593f, 0.887f },
    { 0.4593f, 0.887f, 0.5759f, 0.887f, 0.6019f, 1.1101f, 0.7185f, 1.1101f },
    { 0.7185f, 1.1101f, 0.8452f, 1.1101f, 0.8733f, 1.f, 1.f, 1.f },
    // 10026
    { 0.f, 0.f, 0.0608f, 0.f, 0.0744f, 1.2609f, 0.1352f, 1.2609f },
    { 0.1352f, 1.2609f, 0.2152f, 1.2609f, 0.233f, 0.8377f, 0.313f, 0.8377f },
    { 0.313f, 0.8377f, 0.4013f, 0.8377f, 0.4209f, 1.1014f, 0.5093f, 1.1014f },
    { 0.5093f, 1.1014f, 0.6001f, 1.1014f, 0.6203f, 0.9188f, 0.7111f, 0.9188f },
    { 0.7111f, 0.9188f, 0.8411f, 0.9188f, 0.87f, 1.f, 1.f, 1.f },
} };

constexpr std::array<EasingCurve, 9> kCurves { {
    { 1, 0, 1 },
    { 2, 1, 1 },
    { 3, 2, 1 },
    { 10007, 3, 1 },
    { 10009, 4, 1 },
    { 10011, 5, 1 },
    { 10024, 6, 3 },
    { 10025, 9, 4 },
    { 10026, 13, 5 },
} };

double bezier(double p0, double p1, double p2, double p3, double u)
{
    const double v = 1.0 - u;
    return v * v * v * p0 + 3.0 * v * v * u * p1 + 3.0 * v * u * u * p2 + u * u * u * p3;
}

double bezierDerivative(double p0, double p1, double p2, double p3, double u)
{
    const double v = 1.0 - u;
    return 3.0 * v * v * (p1 - p0) + 6.0 * v * u * (p2 - p1) + 3.0 * u * u * (p3 - p2);
}

struct Located {
    const EasingSegment* segment;
    double u;
};

// The segment holding t (clamped) and the Bezier parameter where its x equals t.
Located locate(std::span<const EasingSegment> segments, float tIn)
{
    const double t = std::clamp(static_cast<double>(tIn), 0.0, 1.0);
    const EasingSegment* s = &segments.back();
    for (const EasingSegment& candidate : segments) {
        if (static_cast<double>(candidate.x3) >= t) {
            s = &candidate;
            break;
        }
    }
    const double x0 = s->x0, x1 = s->x1, x2 = s->x2, x3 = s->x3;
    if (x3 - x0 <= 1e-6)
        return { s, 0.0 };
    double u = std::clamp((t - x0) / (x3 - x0), 0.0, 1.0);
    bool converged = false;
    for (int i = 0; i < 8; ++i) {
        const double err = bezier(x0, x1, x2, x3, u) - t;
        if (std::fabs(err) < 1e-6) {
            converged = true;
            break;
        }
        const double d = bezierDerivative(x0, x1, x2, x3, u);
        if (std::fabs(d) < 1e-6)
            break;
        u = std::clamp(u - err / d, 0.0, 1.0);
    }
    if (!converged && std::fabs(bezier(x0, x1, x2, x3, u) - t) >= 1e-6) {
        double lo = 0.0;
        double hi = 1.0;
        for (int i = 0; i < 32; ++i) {
            const double mid = 0.5 * (lo + hi);
            if (t > bezier(x0, x1, x2, x3, mid))
                lo = mid;
            else
                hi = mid;
        }
        u = 0.5 * (lo + hi);
    }
    return { s, u };
}

} // namespace

std::span<const EasingSegment> easingSegments(std::int32_t curveId)
{
    for (const EasingCurve& c : kCurves) {
        if (c.id == curveId)
            return std::span<const EasingSegment>(kTable).subspan(
                static_cast<std::size_t>(c.firstSegment), static_cast<std::size_t>(c.segmentCount));
    }
    return {};
}

float evaluateEasing(std::int32_t curveId, float t)
{
    const std::span<const EasingSegment> segments = easingSegments(curveId);
    if (segments.empty())
        return t;
    const Located at = locate(segments, t);
    const EasingSegment& s = *at.segment;
    return static_cast<float>(bezier(s.y0, s.y1, s.y2, s.y3, at.u));
}

float easingSlope(std::int32_t curveId, float t)
{
    const std::span<const EasingSegment> segments = easingSegments(curveId);
    if (segments.empty())
        return 1.0f;
    const Located at = locate(segments, t);
    const EasingSegment& s = *at.segment;
    const double dx = bezierDerivative(s.x0, s.x1, s.x2, s.x3, at.u);
    if (std::fabs(dx) < 1e-4)
        return 1.0f;
    return static_cast<float>(bezierDerivative(s.y0, s.y1, s.y2, s.y3, at.u) / dx);
}

} // namespace kx
