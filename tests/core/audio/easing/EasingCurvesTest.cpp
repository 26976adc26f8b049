// Easing curve presets: values from the curves' closed forms, overshoot peaks, slopes against a
// numerical derivative, and the linear fallback.
#include "core/audio/easing/EasingCurves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

TEST(EasingCurves, KnownValues)
{
    EXPECT_NEAR(evaluateEasing(3, 0.5f), 0.5f, 1e-5f); // symmetric
    // 10011: x = u^3, y = 1 - (1 - u)^3.
    const double u = std::cbrt(0.1);
    EXPECT_NEAR(evaluateEasing(10011, 0.1f), 1.0 - std::pow(1.0 - u, 3.0), 1e-5);
    EXPECT_NEAR(evaluateEasing(10011, 0.1f), 0.85f, 0.01f);
    // 10024 reaches its peak overshoot where its first segment ends.
    EXPECT_NEAR(evaluateEasing(10024, 0.263f), 1.2421f, 1e-4f);
    float peak = 0.0f;
    for (int i = 0; i <= 1000; ++i)
        peak = std::max(peak, evaluateEasing(10024, static_cast<float>(i) / 1000.0f));
    EXPECT_NEAR(peak, 1.2421f, 1e-4f);
    EXPECT_NEAR(evaluateEasing(10025, 0.2278f), 1.258f, 1e-4f);
    EXPECT_NEAR(evaluateEasing(10026, 0.5093f), 1.1014f, 1e-4f);
}

TEST(EasingCurves, EndsClampingAndUnknownIds)
{
    for (const std::int32_t id : { 1, 2, 3, 10007, 10009, 10011, 10024, 10025, 10026 }) {
        EXPECT_NEAR(evaluateEasing(id, 0.0f), 0.0f, 1e-5f) << id;
        EXPECT_NEAR(evaluateEasing(id, 1.0f), 1.0f, 1e-5f) << id;
        EXPECT_EQ(evaluateEasing(id, -0.2f), evaluateEasing(id, 0.0f)) << id;
        EXPECT_EQ(evaluateEasing(id, 1.7f), evaluateEasing(id, 1.0f)) << id;
        EXPECT_FALSE(easingSegments(id).empty()) << id;
    }
    for (const std::int32_t id : { 0, 4, 10008, 10027, -1 }) {
        EXPECT_EQ(evaluateEasing(id, 1.7f), 1.7f) << id;
        EXPECT_EQ(evaluateEasing(id, -0.2f), -0.2f) << id;
        EXPECT_EQ(easingSlope(id, 0.3f), 1.0f) << id;
    }
    EXPECT_EQ(easingSegments(10026).size(), 5u);
}

TEST(EasingCurves, ValuesFollowTheBezierDefinition)
{
    // Curve 1 (0,0) (0.42,1) (1,1) (1,1): for each parameter u the point (x(u), y(u)) lies on it.
    for (int i = 1; i < 20; ++i) {
        const double u = i / 20.0;
        const double v = 1.0 - u;
        const double x = 3 * v * v * u * 0.42 + 3 * v * u * u + u * u * u;
        const double y = 3 * v * v * u + 3 * v * u * u + u * u * u;
        EXPECT_NEAR(evaluateEasing(1, static_cast<float>(x)), y, 2e-5) << u;
    }
}

TEST(EasingCurves, SlopesMatchTheNumericalDerivative)
{
    const float h = 1e-3f;
    for (const std::int32_t id : { 1, 2, 3, 10007, 10009, 10011, 10024, 10025, 10026 }) {
        for (const float t : { 0.1f, 0.3f, 0.55f, 0.8f }) {
            const double numeric
                = (static_cast<double>(evaluateEasing(id, t + h)) - evaluateEasing(id, t - h)) / (2.0 * h);
            EXPECT_NEAR(easingSlope(id, t), numeric, 0.02 * std::max(1.0, std::fabs(numeric))) << id << " at " << t;
        }
    }
    // Curve 3 at its middle: y'(0.5) / x'(0.5) = 1.5 / 0.87.
    EXPECT_NEAR(easingSlope(3, 0.5f), 1.5 / 0.87, 1e-4);
    // At the peak of 10024 the curve is flat.
    EXPECT_NEAR(easingSlope(10024, 0.263f), 0.0f, 1e-3f);
    // 10011 starts vertical (dx/du = 0 at u = 0): reported as 1.
    EXPECT_EQ(easingSlope(10011, 0.0f), 1.0f);
}

} // namespace
} // namespace kx
