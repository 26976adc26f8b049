#include "utils/fx/FxBasic.h"
#include "utils/fx/FxLengthSpec.h"
#include "utils/fx/PrimaryDisplayHdr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace kx {
namespace {

TEST(FxLengthSpec, TableOfEveryKind)
{
    struct Row {
        std::vector<int> kinds;
        FxLengthSpec spec;
    };
    const std::vector<Row> rows {
        { { 220, 226, 229 }, { 0.6f, 0.2f, 1.0f } },
        { { 221 }, { 0.6f, 0.2f, 0.9f } },
        { { 222 }, { 0.5f, 0.2f, 1.2f } },
        { { 223 }, { 0.5f, 0.2f, 0.9f } },
        { { 224, 231 }, { 0.5f, 0.2f, 1.3f } },
        { { 225 }, { 0.5f, 0.2f, 1.5f } },
        { { 227 }, { 0.7f, 0.2f, 1.9f } },
        { { 228 }, { 0.5f, 0.2f, 1.0f } },
        { { 230 }, { 0.7f, 0.2f, 1.3f } },
        { { 232, 233 }, { 1.2f, 0.5f, 3.0f } },
        { { 234, 235 }, { 1.0f, 0.5f, 3.0f } },
        { { 236, 237 }, { 1.2f, 0.1f, 3.0f, 0.1f, 0.1f, 0.5f } },
        { { 200, 205, 210, 219, 1000, 0, -1, 238, 99999 }, { 1.0f, 0.2f, 5.0f, 0.0f, 0.0f, 0.0f } },
    };
    for (const auto& row : rows) {
        for (int kind : row.kinds) {
            const FxLengthSpec s = fxLengthSpecForKind(kind);
            EXPECT_FLOAT_EQ(s.defaultSec, row.spec.defaultSec) << kind;
            EXPECT_FLOAT_EQ(s.minSec, row.spec.minSec) << kind;
            EXPECT_FLOAT_EQ(s.maxSec, row.spec.maxSec) << kind;
            EXPECT_FLOAT_EQ(s.loopDefaultSec, row.spec.loopDefaultSec) << kind;
            EXPECT_FLOAT_EQ(s.loopMinSec, row.spec.loopMinSec) << kind;
            EXPECT_FLOAT_EQ(s.loopMaxSec, row.spec.loopMaxSec) << kind;
        }
    }
}

void expectIdentity(const FxBasicData& d, const std::string& what)
{
    EXPECT_EQ(d.centerX, 0.5f) << what;
    EXPECT_EQ(d.centerY, 0.5f) << what;
    EXPECT_EQ(d.scale, 1.0f) << what;
    EXPECT_EQ(d.rotation, 0.0f) << what;
    EXPECT_EQ(d.pivotX, 0.5f) << what;
    EXPECT_EQ(d.pivotY, 0.5f) << what;
    EXPECT_EQ(d.dCenterX, 0.0f) << what;
    EXPECT_EQ(d.dCenterY, 0.0f) << what;
    EXPECT_EQ(d.dScale, 0.0f) << what;
    EXPECT_EQ(d.dRotation, 0.0f) << what;
    EXPECT_EQ(d.blurFactor, 0.0f) << what;
}

TEST(SampleFxBasic, KindsWithoutMotionSampleAsIdentity)
{
    for (int kind : { 236, 237, 1000, 206, 209, 0, -5 })
        for (float p : { 0.0f, 0.3f, 1.0f })
            expectIdentity(sampleFxBasic(kind, p), "kind " + std::to_string(kind));
}

TEST(SampleFxBasic, BlurFactorOfEachKind)
{
    const std::map<int, float> factors { { 210, 0.56302524f }, { 211, 0.6862745f }, { 212, 0.7815126f },
        { 213, 0.69187677f }, { 214, 0.7254902f }, { 215, 0.7254902f }, { 216, 0.9f }, { 217, 0.9f },
        { 218, 0.66386557f }, { 219, 0.59103644f }, { 220, 0.36605316f }, { 221, 0.37142858f }, { 222, 0.5f },
        { 223, 0.30470347f }, { 224, 0.21568628f }, { 225, 0.30958903f }, { 226, 0.23809524f }, { 227, 0.0f },
        { 228, 0.2289855f }, { 229, 0.5f }, { 230, 0.29411766f }, { 231, 0.25842696f }, { 232, 0.22689076f },
        { 233, 0.10364146f }, { 200, 0.0f }, { 205, 0.0f } };
    for (const auto& [kind, factor] : factors)
        EXPECT_EQ(sampleFxBasic(kind, 0.4f).blurFactor, factor) << kind;
    EXPECT_EQ(sampleFxBasic(234, 0.49f).blurFactor, 0.75910366f);
    EXPECT_EQ(sampleFxBasic(234, 0.5f).blurFactor, 0.5f);
    EXPECT_EQ(sampleFxBasic(235, 0.1f).blurFactor, 0.75910366f);
}

TEST(SampleFxBasic, ProgressIsClampedAndDerivativesMatchTheMotion)
{
    const float h = 1e-3f;
    for (int kind = 200; kind <= 235; ++kind) {
        const FxBasicData start = sampleFxBasic(kind, 0.0f);
        const FxBasicData end = sampleFxBasic(kind, 1.0f);
        EXPECT_EQ(sampleFxBasic(kind, -3.0f).scale, start.scale) << kind;
        EXPECT_EQ(sampleFxBasic(kind, 7.0f).rotation, end.rotation) << kind;
        EXPECT_EQ(sampleFxBasic(kind, std::nanf("")).centerX, start.centerX) << kind;
        for (float p = 0.05f; p < 0.96f; p += 0.0731f) {
            if (std::fabs(p - 0.5f) < 2 * h)
                continue; // the rotary kinds switch phase there
            const FxBasicData a = sampleFxBasic(kind, p - h);
            const FxBasicData b = sampleFxBasic(kind, p + h);
            const FxBasicData m = sampleFxBasic(kind, p);
            const float tolerance = 0.05f;
            EXPECT_NEAR(m.dRotation, (b.rotation - a.rotation) / (2 * h), tolerance) << kind << " @" << p;
            if (kind == 234 || kind == 235) {
                // Rotary: only the rotation carries a derivative; the swing sets the pivot.
                EXPECT_EQ(m.dCenterX, 0.0f);
                EXPECT_EQ(m.pivotX, m.centerX);
                EXPECT_EQ(m.centerY, 0.5f);
                EXPECT_EQ(m.scale, 1.0f);
                continue;
            }
            EXPECT_NEAR(m.dScale, (b.scale - a.scale) / (2 * h), tolerance) << kind << " @" << p;
            EXPECT_NEAR(m.dCenterX, (b.centerX - a.centerX) / (2 * h), tolerance) << kind << " @" << p;
            EXPECT_NEAR(m.dCenterY, (b.centerY - a.centerY) / (2 * h), tolerance) << kind << " @" << p;
            EXPECT_EQ(m.pivotX, 0.5f);
            EXPECT_EQ(m.pivotY, 0.5f);
        }
    }
}

TEST(SampleFxBasic, KindsWithBlurActuallyMove)
{
    // A kind with a motion-blur strength must have motion for the blur to follow.
    for (int kind = 210; kind <= 235; ++kind) {
        if (sampleFxBasic(kind, 0.3f).blurFactor == 0.0f)
            continue;
        float motion = 0;
        for (float p = 0.02f; p < 1.0f; p += 0.02f) {
            const FxBasicData d = sampleFxBasic(kind, p);
            motion += std::fabs(d.dCenterX) + std::fabs(d.dCenterY) + std::fabs(d.dScale) + std::fabs(d.dRotation);
        }
        EXPECT_GT(motion, 0.1f) << kind;
    }
}

TEST(FxBasicProgress, NaturalAndLoopRemaps)
{
    EXPECT_FLOAT_EQ(fxBasicScaleWithIntensity(1.2f, 0.5f), 1.1f);
    EXPECT_FLOAT_EQ(fxBasicScaleWithIntensity(0.8f, 2.0f), 0.6f);

    // Pass-through cases keep even out-of-range progress as it is.
    EXPECT_EQ(fxBasicNaturalProgress(1.5f, 3.0f, 0.0f), 1.5f);
    EXPECT_EQ(fxBasicNaturalProgress(0.3f, 0.0f, 1.0f), 0.3f);
    EXPECT_EQ(fxBasicNaturalProgress(0.3f, 1.0f, 1.0f), 0.3f);
    EXPECT_EQ(fxBasicLoopProgress(-0.5f, 1.0f, 2.0f), -0.5f);

    EXPECT_FLOAT_EQ(fxBasicNaturalProgress(0.2f, 3.0f, 1.0f), 0.6f);
    EXPECT_FLOAT_EQ(fxBasicNaturalProgress(0.5f, 3.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(fxBasicNaturalProgress(-1.0f, 3.0f, 1.0f), 0.0f);

    EXPECT_FLOAT_EQ(fxBasicLoopProgress(0.2f, 2.5f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(fxBasicLoopProgress(0.5f, 2.5f, 1.0f), 0.25f);
    EXPECT_FLOAT_EQ(fxBasicLoopProgress(0.8f, 2.5f, 1.0f), 1.0f); // t = 2.0: the last, incomplete period
    EXPECT_FLOAT_EQ(fxBasicLoopProgress(0.9f, 2.5f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(fxBasicLoopProgress(1.7f, 2.5f, 1.0f), 1.0f);
}

TEST(FxBasicCoverColor, FlashKindsFadeInAndOut)
{
    using Rgba = std::array<float, 4>;
    EXPECT_EQ(fxBasicCoverColor(236, 0.0f), (Rgba { 0, 0, 0, 0 }));
    EXPECT_EQ(fxBasicCoverColor(236, 0.25f), (Rgba { 0, 0, 0, 0.5f }));
    EXPECT_EQ(fxBasicCoverColor(236, 0.5f), (Rgba { 0, 0, 0, 1 }));
    EXPECT_EQ(fxBasicCoverColor(236, 1.0f), (Rgba { 0, 0, 0, 0 }));
    EXPECT_EQ(fxBasicCoverColor(237, 0.75f), (Rgba { 1, 1, 1, 0.5f }));
    EXPECT_EQ(fxBasicCoverColor(237, -2.0f), fxBasicCoverColor(237, 0.0f));
    EXPECT_EQ(fxBasicCoverColor(237, 9.0f), fxBasicCoverColor(237, 1.0f));
    for (int kind : { 0, 210, 235, 238, 1000 })
        EXPECT_EQ(fxBasicCoverColor(kind, 0.5f), (Rgba { 0, 0, 0, 0 })) << kind;
}

TEST(PrimaryDisplayHdr, ReportsNoHdrOnThisPlatform)
{
    EXPECT_FALSE(isPrimaryDisplayHdrCapable());
    EXPECT_FALSE(isPrimaryDisplayHdrCapable());
}

} // namespace
} // namespace kx
