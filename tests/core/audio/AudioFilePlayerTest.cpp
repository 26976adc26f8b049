// The single-file player against a separate mixer (no device) and a fake session.
#include "core/audio/AudioFilePlayer.h"
#include "AudioTestSupport.h"
#include "core/audio/AudioMixer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kx {
namespace {

struct PlayerFixture : ::testing::Test {
    test::FakeSession session;
    AudioMixer mixer;
    std::vector<std::string> events; // outlives the player, whose destructor may still signal
    std::unique_ptr<AudioFilePlayer> player;
    std::string tone = test::wavTone(440.0, 2.0);

    PlayerFixture()
    {
        mixer.setSteadyClock(&test::fakeSteadyClock);
        player = std::make_unique<AudioFilePlayer>(&session, nullptr, &mixer);
        QObject::connect(player.get(), &AudioFilePlayer::loadedChanged, [this] { events.push_back("loaded"); });
        QObject::connect(player.get(), &AudioFilePlayer::playingChanged, [this] { events.push_back("playing"); });
        QObject::connect(player.get(), &AudioFilePlayer::positionChanged, [this] { events.push_back("position"); });
        QObject::connect(player.get(), &AudioFilePlayer::finished, [this] { events.push_back("finished"); });
    }

    // Whether the mixer's source is the timeline's: rendering asks the session for its snapshot.
    bool timelineSourceInstalled()
    {
        const int before = session.snapshotCalls.load();
        std::vector<std::int16_t> out;
        const std::int64_t position = mixer.deliveredPositionUs();
        mixer.sampleAudio(16, &out);
        mixer.resetClock(position);
        return session.snapshotCalls.load() > before;
    }
};

TEST_F(PlayerFixture, LoadScalesTheDurationBySpeed)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double speed;
        double expectedSpeed;
    };
    for (const Case& c : { Case { 2.0, 2.0 }, Case { 0.0, 1.0 }, Case { -1.0, 1.0 }, Case { nan, 1.0 } }) {
        ASSERT_TRUE(player->load(QString::fromStdString(tone), c.speed));
        EXPECT_EQ(player->speed(), c.expectedSpeed);
        EXPECT_EQ(player->durationUs(), static_cast<std::int64_t>(player->sourceDurationUs() / c.expectedSpeed));
    }
    EXPECT_NEAR(static_cast<double>(player->sourceDurationUs()), 2e6, 30000);
}

TEST_F(PlayerFixture, FailedLoadLeavesThePlayerEmpty)
{
    test::LogCapture logs;
    events.clear();
    EXPECT_FALSE(player->load("/nonexistent/kx.wav", 1.0));
    EXPECT_EQ(player->durationUs(), 0);
    EXPECT_EQ(events, std::vector<std::string> { "loaded" });
    EXPECT_TRUE(logs.contains("AudioFilePlayer: failed to open '/nonexistent/kx.wav'"));
    events.clear();
    player->play();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(player->playing());
}

TEST(AudioPreviewSource, SingleAudioLayerOverTheScaledLength)
{
    const AudioPreviewSource source("/x.wav", 10'000'000, 2.0);
    EXPECT_EQ(source(0).layers.size(), 1u);
    EXPECT_EQ(source(4'999'999).layers.size(), 1u);
    EXPECT_TRUE(source(5'000'000).layers.empty());
    EXPECT_TRUE(source(-1).layers.empty());
    const CompositionLayer l = source(100).layers.front();
    EXPECT_EQ(l.kind, layer_kind::Audio);
    EXPECT_EQ(l.sourcePath, "/x.wav");
    EXPECT_EQ(l.sourceOutUs, 10'000'000);
    EXPECT_EQ(l.endUs, 5'000'000);
    EXPECT_EQ(l.mSpeed, 2.0);
    EXPECT_EQ(AudioPreviewSource("/x", 10, 0.0).speed(), 1.0);
}

TEST_F(PlayerFixture, PlayingToTheEndHandsTheMixerBack)
{
    ASSERT_TRUE(player->load(QString::fromStdString(tone), 1.0));
    session.playing = true;
    events.clear();
    player->play();
    EXPECT_EQ(session.pauseCalls, 1); // the editor gives way
    EXPECT_TRUE(player->playing());
    EXPECT_TRUE(player->sourceInstalled());
    EXPECT_FALSE(timelineSourceInstalled());
    test::fakeSteadyNow() += 1'000'000;
    player->onTick();
    EXPECT_NEAR(static_cast<double>(player->positionUs()), 1e6, 1.0);
    test::fakeSteadyNow() += 2'000'000;
    player->onTick();
    EXPECT_EQ(events, (std::vector<std::string> { "playing", "position", "playing", "position", "finished" }));
    EXPECT_EQ(player->positionUs(), 0);
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(timelineSourceInstalled());
}

TEST_F(PlayerFixture, SeekClampsAndPauseResumesFromThePosition)
{
    ASSERT_TRUE(player->load(QString::fromStdString(tone), 1.0));
    events.clear();
    player->seekMs(-5);
    EXPECT_EQ(player->positionUs(), 0);
    player->seekMs(1'000'000);
    EXPECT_EQ(player->positionUs(), player->durationUs());
    player->seekMs(500);
    EXPECT_EQ(events, (std::vector<std::string> { "position", "position", "position" }));
    player->play();
    EXPECT_EQ(mixer.clockUs(), 500'000);
    test::fakeSteadyNow() += 100'000;
    player->pause();
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(player->sourceInstalled());
    test::fakeSteadyNow() += 100'000;
    EXPECT_EQ(mixer.clockUs(), 600'000); // the paused mixer holds the clock
    player->togglePlayPause();
    EXPECT_TRUE(player->playing());
}

TEST_F(PlayerFixture, EditorPlaybackAndSeeksEndOrPauseThePreview)
{
    ASSERT_TRUE(player->load(QString::fromStdString(tone), 1.0));
    player->play();
    player->seekMs(300);
    events.clear();
    emit session.seekCompleted(0);
    EXPECT_FALSE(player->playing());
    EXPECT_EQ(events, std::vector<std::string> { "playing" });

    player->play();
    events.clear();
    session.setPlaying(true);
    EXPECT_FALSE(player->playing());
    EXPECT_FALSE(player->sourceInstalled());
    EXPECT_EQ(player->positionUs(), 300'000); // kept
    EXPECT_EQ(events, std::vector<std::string> { "playing" });
    EXPECT_TRUE(timelineSourceInstalled());

    // Paused preview: handed back silently.
    session.playing = false;
    player->play();
    player->pause();
    events.clear();
    session.setPlaying(true);
    EXPECT_FALSE(player->sourceInstalled());
    EXPECT_TRUE(events.empty());
}

TEST_F(PlayerFixture, StopWithoutPlayingStillInstallsTheTimeline)
{
    events.clear();
    player->stop();
    EXPECT_EQ(events, std::vector<std::string> { "position" });
    EXPECT_TRUE(timelineSourceInstalled());
}

} // namespace
} // namespace kx
