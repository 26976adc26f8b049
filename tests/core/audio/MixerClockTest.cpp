// The mixer's clock without a device, and the render path without a device (injected steady clock).
#include "AudioTestSupport.h"
#include "core/audio/AudioMixer.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::fakeSteadyClock;
using test::fakeSteadyNow;

struct ClockFixture : ::testing::Test {
    AudioMixer mixer;
    ClockFixture() { mixer.setSteadyClock(&fakeSteadyClock); }
    void advance(std::int64_t us) { fakeSteadyNow() += us; }
};

TEST_F(ClockFixture, SilentClockFollowsWallTimeBetweenResumeAndPause)
{
    mixer.resetClock(1'000'000);
    EXPECT_EQ(mixer.clockUs(), 1'000'000);
    advance(500'000);
    EXPECT_EQ(mixer.clockUs(), 1'000'000); // paused since construction
    mixer.setPaused(false);
    advance(300'000);
    EXPECT_EQ(mixer.clockUs(), 1'300'000);
    mixer.setPaused(true);
    advance(300'000);
    EXPECT_EQ(mixer.clockUs(), 1'300'000);
    mixer.setPaused(false);
    advance(100'000);
    EXPECT_EQ(mixer.clockUs(), 1'400'000);
}

TEST_F(ClockFixture, ResetRebasesWithoutLeavingTheAnchorAndHoldFreezes)
{
    mixer.setPaused(false);
    advance(200'000);
    mixer.resetClock(5'000'000);
    EXPECT_EQ(mixer.clockUs(), 5'000'000); // may go back through a reset
    advance(40'000);
    EXPECT_EQ(mixer.clockUs(), 5'040'000); // still anchored to the steady clock
    mixer.setPaused(true);
    mixer.holdVideoAudioClock(true);
    mixer.resetClock(2'000'000);
    advance(40'000);
    EXPECT_EQ(mixer.clockUs(), 2'000'000);
}

TEST_F(ClockFixture, ClockNeverGoesBackBetweenCalls)
{
    mixer.setPaused(false);
    std::int64_t previous = mixer.clockUs();
    std::vector<std::int16_t> out;
    for (int i = 0; i < 50; ++i) {
        advance(i % 3 == 0 ? 0 : 7'000);
        if (i % 5 == 0)
            mixer.sampleAudio(256, &out);
        const std::int64_t now = mixer.clockUs();
        ASSERT_GE(now, previous) << i;
        previous = now;
    }
}

TEST_F(ClockFixture, RenderWithoutSourceIsSilentAndAdvancesTheDeliveredPosition)
{
    std::vector<std::int16_t> out { 1, 2, 3 };
    mixer.sampleAudio(1024, &out);
    EXPECT_EQ(out, std::vector<std::int16_t>(2048, 0)); // 48 kHz stereo when no device
    EXPECT_EQ(mixer.deliveredPositionUs(), 21333);
    mixer.holdVideoAudioClock(true); // the source-less path advances even while holding
    mixer.sampleAudio(480, &out);
    EXPECT_EQ(mixer.deliveredPositionUs(), 31333);
    mixer.sampleAudio(0, &out);
    EXPECT_TRUE(out.empty());
    mixer.sampleAudio(16, nullptr);
}

TEST_F(ClockFixture, HoldingStopsTheCompositionPathFromAdvancing)
{
    mixer.setCompositionSource([](std::int64_t t) {
        CompositionFrame f;
        f.timeUs = t;
        return f;
    });
    std::vector<std::int16_t> out;
    mixer.sampleAudio(480, &out);
    EXPECT_EQ(mixer.deliveredPositionUs(), 10000);
    mixer.holdVideoAudioClock(true);
    mixer.sampleAudio(480, &out);
    EXPECT_EQ(mixer.deliveredPositionUs(), 10000);
    EXPECT_EQ(out.size(), 960u);
}

} // namespace
} // namespace kx
