// Q12 mixing primitives, saturation and block length changes.
#include "AudioTestSupport.h"
#include "core/audio/AudioMixPrimitives.h"

#include <gtest/gtest.h>

#include <limits>

namespace kx {
namespace {

using test::makeBlock;

TEST(MixPrimitives, ConstantGainTable)
{
    const AudioPcmS16 block
        = makeBlock(4, 2, [](int f, int c) { return static_cast<std::int16_t>(f * 1000 - 1500 + c); });
    struct Case {
        float gain;
        std::int32_t q; // expected Q12 factor, 0 = nothing added
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& k : { Case { 1.0f, 4096 }, Case { 0.5f, 2048 }, Case { 9.0f, 32768 }, Case { 8.0f, 32768 },
             Case { 0.0f, 0 }, Case { -1.0f, 0 }, Case { nan, 0 }, Case { inf, 0 } }) {
        std::vector<std::int32_t> acc(8, 5);
        mixAddConstantGain(acc.data(), 4, 2, block, k.gain);
        for (std::size_t i = 0; i < acc.size(); ++i)
            EXPECT_EQ(acc[i], 5 + ((k.q * block.samples[i]) >> 12)) << "gain " << k.gain << " sample " << i;
    }
}

TEST(MixPrimitives, GainOneReproducesSamplesExactly)
{
    const AudioPcmS16 block
        = makeBlock(1024, 2, [](int f, int c) { return static_cast<std::int16_t>((f * 37 + c * 11) % 65536 - 32768); });
    std::vector<std::int32_t> acc(2048, 0);
    mixAddConstantGain(acc.data(), 1024, 2, block, 1.0f);
    std::vector<std::int16_t> out;
    saturateToS16(acc, out);
    EXPECT_EQ(out, block.samples);
}

TEST(MixPrimitives, MismatchedChannelsAndShortBlocksAddOnlyWhatFits)
{
    const AudioPcmS16 mono = makeBlock(4, 1, [](int, int) { return std::int16_t { 100 }; });
    std::vector<std::int32_t> acc(8, 0);
    mixAddConstantGain(acc.data(), 4, 2, mono, 1.0f);
    mixAddRampGain(acc.data(), 4, 2, mono, 1.0f, 1.0f);
    EXPECT_EQ(acc, std::vector<std::int32_t>(8, 0));

    const AudioPcmS16 shortBlock = makeBlock(2, 2, [](int, int) { return std::int16_t { 100 }; });
    mixAddConstantGain(acc.data(), 4, 2, shortBlock, 1.0f);
    EXPECT_EQ(acc, (std::vector<std::int32_t> { 100, 100, 100, 100, 0, 0, 0, 0 }));
}

TEST(MixPrimitives, RampStepsInQ16FromFirstToLastFrame)
{
    const AudioPcmS16 block = makeBlock(5, 1, [](int, int) { return std::int16_t { 4096 }; });
    std::vector<std::int32_t> acc(5, 0);
    mixAddRampGain(acc.data(), 5, 1, block, 0.0f, 1.0f);
    // q runs 0, 1024, 2048, 3072, 4096; 4096 * q >> 12 = q.
    EXPECT_EQ(acc, (std::vector<std::int32_t> { 0, 1024, 2048, 3072, 4096 }));

    std::vector<std::int32_t> capped(5, 0);
    mixAddRampGain(capped.data(), 5, 1, block, 9.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(capped.front(), 32768); // 9 counts as 8
    EXPECT_EQ(capped.back(), 0); // not a number counts as 0

    std::vector<std::int32_t> none(5, 0);
    mixAddRampGain(none.data(), 5, 1, block, -1.0f, 0.0f);
    EXPECT_EQ(none, std::vector<std::int32_t>(5, 0));
}

TEST(MixPrimitives, SaturationClampsInsteadOfWrapping)
{
    const AudioPcmS16 loud
        = makeBlock(2, 1, [](int f, int) { return f == 0 ? std::int16_t { 30000 } : std::int16_t { -30000 }; });
    std::vector<std::int32_t> acc(2, 0);
    for (int i = 0; i < 3; ++i)
        mixAddConstantGain(acc.data(), 2, 1, loud, 1.0f);
    std::vector<std::int16_t> out;
    saturateToS16(acc, out);
    EXPECT_EQ(out, (std::vector<std::int16_t> { 32767, -32768 }));
}

TEST(MixPrimitives, ResampleNearestPicksSourceFrames)
{
    AudioPcmS16 b = makeBlock(4, 2, [](int f, int c) { return static_cast<std::int16_t>(f * 10 + c); });
    b.startUs = 77;
    b.resampleNearest(8);
    EXPECT_EQ(b.frames(), 8);
    EXPECT_EQ(b.startUs, 77);
    EXPECT_EQ(b.samples, (std::vector<std::int16_t> { 0, 1, 0, 1, 10, 11, 10, 11, 20, 21, 20, 21, 30, 31, 30, 31 }));
    b.resampleNearest(2);
    EXPECT_EQ(b.samples, (std::vector<std::int16_t> { 0, 1, 20, 21 }));
    b.resampleNearest(0); // no-op
    EXPECT_EQ(b.frames(), 2);
}

} // namespace
} // namespace kx
