// The scrub channel's software-decode rule and the latency average that returns it to hardware.
#include "core/cache/ScrubDecodePolicy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kx {
namespace {

struct EligibilityCase {
    const char* name;
    ScrubSourceTraits traits;
    bool eligible;
};

class ScrubEligibility : public ::testing::TestWithParam<EligibilityCase> { };

TEST_P(ScrubEligibility, Decides)
{
    EXPECT_EQ(scrubSoftwareEligible(GetParam().traits), GetParam().eligible);
}

INSTANTIATE_TEST_SUITE_P(Table, ScrubEligibility,
    ::testing::Values(EligibilityCase { "QsvH264_1080p_16threads", { "qsv", "h264", 8, 1080, 16 }, true },
        EligibilityCase { "Nvdec", { "nvdec", "h264", 8, 1080, 16 }, false },
        EligibilityCase { "Software", { "sw", "h264", 8, 1080, 16 }, false },
        EligibilityCase { "TenBit", { "qsv", "h264", 10, 1080, 16 }, false },
        EligibilityCase { "Hevc", { "qsv", "hevc", 8, 1080, 16 }, false },
        EligibilityCase { "Height2160", { "qsv", "h264", 8, 2160, 16 }, false },
        EligibilityCase { "Height1081", { "qsv", "h264", 8, 1081, 16 }, false },
        EligibilityCase { "Height0", { "qsv", "h264", 8, 0, 16 }, false },
        EligibilityCase { "Height1", { "qsv", "h264", 8, 1, 16 }, true },
        EligibilityCase { "FourThreads", { "qsv", "h264", 8, 1080, 4 }, false },
        EligibilityCase { "EightThreads", { "qsv", "h264", 8, 720, 8 }, true }),
    [](const ::testing::TestParamInfo<EligibilityCase>& info) { return std::string(info.param.name); });

TEST(ScrubDecodePolicy, EnvironmentSwitchTestsTheFirstCharacter)
{
    ::setenv("KX_DISABLE_SCRUB_SW_DECODE", "1", 1);
    EXPECT_TRUE(scrubSoftwareSwitchDisabledByEnv());
    ::setenv("KX_DISABLE_SCRUB_SW_DECODE", "10", 1);
    EXPECT_TRUE(scrubSoftwareSwitchDisabledByEnv());
    ::setenv("KX_DISABLE_SCRUB_SW_DECODE", "0", 1);
    EXPECT_FALSE(scrubSoftwareSwitchDisabledByEnv());
    ::unsetenv("KX_DISABLE_SCRUB_SW_DECODE");
    EXPECT_FALSE(scrubSoftwareSwitchDisabledByEnv());
}

TEST(ScrubLatencyEwma, FirstSampleSeedsThenAQuarterStep)
{
    ScrubLatencyEwma e;
    e.addSample(40.0);
    EXPECT_DOUBLE_EQ(e.averageMs(), 40.0);
    e.addSample(80.0);
    EXPECT_DOUBLE_EQ(e.averageMs(), 50.0);
    EXPECT_EQ(e.samples(), 2);
}

TEST(ScrubLatencyEwma, DemotesOnlyFromTheEighthSampleAtOrAbove100Ms)
{
    ScrubLatencyEwma slow;
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(slow.addSample(500.0));
    EXPECT_TRUE(slow.addSample(500.0));

    ScrubLatencyEwma exact;
    for (int i = 0; i < 7; ++i)
        exact.addSample(100.0);
    EXPECT_TRUE(exact.addSample(100.0));

    ScrubLatencyEwma fast;
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(fast.addSample(99.9));
}

} // namespace
} // namespace kx
