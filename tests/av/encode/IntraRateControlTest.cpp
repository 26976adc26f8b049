// The per-frame quantiser control of all-keyframe OpenH264 encodes, against a model encoder
// whose frame size halves every six quantiser steps: the total lands on the target, a change of
// content is followed, and the quantiser stays in range when the target cannot be reached.
#include "av/openh264/IntraRateControl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kx::av::IntraRateControl;

// Bytes of one intra frame at quantiser qp for content whose frame at qp 26 takes bytesAt26.
std::int64_t modelFrameBytes(double bytesAt26, int qp)
{
    return static_cast<std::int64_t>(bytesAt26 * std::pow(2.0, (26.0 - qp) / 6.0));
}

struct RateCase {
    const char* name;
    std::int64_t bitRate;
    double bytesAt26First; // content of the first half
    double bytesAt26Second; // content of the second half
};

class IntraRate : public ::testing::TestWithParam<RateCase> { };

TEST_P(IntraRate, FileLandsOnTheTarget)
{
    const RateCase& c = GetParam();
    constexpr int kFrames = 90;
    IntraRateControl rc(c.bitRate, 30.0, 1920, 1080);
    double total = 0.0;
    for (int i = 0; i < kFrames; ++i) {
        const auto bytes = modelFrameBytes(i < kFrames / 2 ? c.bytesAt26First : c.bytesAt26Second, rc.qp());
        total += static_cast<double>(bytes);
        rc.frameEncoded(bytes);
        ASSERT_GE(rc.qp(), IntraRateControl::kMinQp);
        ASSERT_LE(rc.qp(), IntraRateControl::kMaxQp);
    }
    const double bitRate = total * 8.0 / (kFrames / 30.0);
    EXPECT_LE(bitRate, 1.15 * static_cast<double>(c.bitRate));
    EXPECT_GE(bitRate, 0.85 * static_cast<double>(c.bitRate));
}

INSTANTIATE_TEST_SUITE_P(Table, IntraRate,
    ::testing::Values(RateCase { "SimpleContent", 6'000'000, 60'000.0, 60'000.0 },
        RateCase { "DetailedContent", 6'000'000, 400'000.0, 400'000.0 },
        RateCase { "DetailAppearsHalfway", 8'000'000, 50'000.0, 300'000.0 },
        RateCase { "DetailGoesHalfway", 4'000'000, 300'000.0, 40'000.0 }),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

TEST(IntraRateControl, UnreachableTargetsPinTheQuantiserAtItsEnds)
{
    IntraRateControl starved(100'000, 30.0, 1920, 1080);
    for (int i = 0; i < 40; ++i)
        starved.frameEncoded(modelFrameBytes(400'000.0, starved.qp()));
    EXPECT_EQ(starved.qp(), IntraRateControl::kMaxQp);

    IntraRateControl generous(400'000'000, 30.0, 1920, 1080);
    for (int i = 0; i < 40; ++i)
        generous.frameEncoded(modelFrameBytes(1'000.0, generous.qp()));
    EXPECT_EQ(generous.qp(), IntraRateControl::kMinQp);
    // Nothing encoded changes nothing.
    const int qp = generous.qp();
    EXPECT_FALSE(generous.frameEncoded(0));
    EXPECT_EQ(generous.qp(), qp);
}

} // namespace
