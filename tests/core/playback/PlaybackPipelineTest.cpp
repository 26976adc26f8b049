// One media file played on the pipeline's threads: opening, presenting against a clock, seeking,
// pausing, late-frame dropping and shutdown while the workers run.
#include "core/playback/PlaybackPipeline.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace kx {
namespace {

using test::LogCapture;

std::string clip(int fps, bool audio = true, bool video = true, double seconds = 2.0)
{
    test::ClipSpec s;
    s.width = 320;
    s.height = 240;
    s.fpsNum = fps;
    s.durationSec = seconds;
    s.audio = audio;
    s.video = video;
    s.gop = fps;
    if (!video)
        s.container = "m4a";
    return test::makeClip(s).string();
}

template <class Fn> bool waitUntil(Fn done, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Presents with `force` until a frame comes (or 10 s pass).
PlaybackPipeline::TickResult firstFrame(PlaybackPipeline& p)
{
    PlaybackPipeline::TickResult r;
    waitUntil([&] {
        r = p.renderTick(0, true);
        return r.action == 1;
    });
    return r;
}

TEST(PlaybackPipeline, PlaysVideoAgainstTheCallersClock)
{
    PlaybackPipeline p;
    ASSERT_TRUE(p.open(clip(25)));
    EXPECT_TRUE(p.hasVideo());
    EXPECT_TRUE(p.hasAudio());
    EXPECT_NEAR(p.durationUs(), 2000000, 100000);
    EXPECT_DOUBLE_EQ(p.frameRate(), 25.0);
    EXPECT_EQ(p.stats().displayLookaheadUs, 20000);
    EXPECT_EQ(p.stats().syncToleranceUs, 20000);
    EXPECT_EQ(p.stats().videoFrameCapacity, 32);
    EXPECT_EQ(p.rotationDegrees(), 0);
    // Parked after open: nothing is decoded before play.
    EXPECT_EQ(p.videoFrameQueueDepth(), 0);
    p.play();
    // A clock in 25 fps steps: every frame is presented once, in order.
    std::int64_t last = -1;
    int shown = 0;
    for (std::int64_t clockUs = 0; clockUs < 1000000; clockUs += 40000) {
        PlaybackPipeline::TickResult r;
        ASSERT_TRUE(waitUntil([&] {
            r = p.renderTick(clockUs, false);
            return r.action == 1;
        })) << "no frame for clock "
            << clockUs;
        EXPECT_EQ(r.drops, 0);
        EXPECT_GT(r.frame->ptsUs, last);
        EXPECT_LE(std::abs(r.deltaUs), 20000);
        EXPECT_EQ(r.frame->width, 320);
        EXPECT_EQ(p.latestFrame(), r.frame);
        EXPECT_EQ(p.displayedPtsUs(), r.headPtsUs);
        last = r.frame->ptsUs;
        ++shown;
    }
    EXPECT_EQ(shown, 25);
    const auto stats = p.stats();
    EXPECT_EQ(stats.displayed, 25);
    EXPECT_EQ(stats.dropped, 0);
    EXPECT_GE(stats.coldStartMs, 0);
    EXPECT_GE(p.coldStartMs(), 0);
    std::vector<std::int64_t> queued;
    ASSERT_TRUE(waitUntil([&] { return p.videoFrameQueueDepth() >= 1; }));
    p.queuedVideoPtsUs(queued, 8);
    ASSERT_FALSE(queued.empty());
    EXPECT_LE(queued.size(), 8u);
    EXPECT_GT(queued.front(), last);
    EXPECT_GE(p.waitForAudioFrames(3, 2000), 3);
    p.shutdown();
    EXPECT_TRUE(p.hasState());
    EXPECT_FALSE(p.latestFrame());
}

TEST(PlaybackPipeline, PresentsWithinLookaheadAndToleranceAndDropsLateFrames)
{
    PlaybackPipeline p;
    ASSERT_TRUE(p.open(clip(24)));
    EXPECT_EQ(p.stats().displayLookaheadUs, 20833);
    EXPECT_EQ(p.stats().syncToleranceUs, 20833);
    p.play();
    ASSERT_TRUE(waitUntil([&] { return p.videoFrameQueueDepth() >= 12; }));
    p.pause(); // the queue now holds frames that nothing else takes (later ones may still be appended)
    std::vector<std::int64_t> pts;
    p.queuedVideoPtsUs(pts, 12);
    ASSERT_GE(pts.size(), 12u);

    // 20834 us early: held; 20833 us early: shown.
    auto r = p.renderTick(pts[0] - 20834, false);
    EXPECT_EQ(r.action, 0);
    EXPECT_EQ(r.deltaUs, 20834);
    EXPECT_EQ(r.headPtsUs, pts[0]);
    r = p.renderTick(pts[0] - 20833, false);
    EXPECT_EQ(r.action, 1);
    // 20833 us late: shown.
    r = p.renderTick(pts[1] + 20833, false);
    EXPECT_EQ(r.action, 1);
    EXPECT_EQ(r.frame->ptsUs, pts[1]);
    // 20834 us late: dropped, and the next frame (within the lookahead) is shown in the same tick.
    r = p.renderTick(pts[2] + 20834, false);
    EXPECT_EQ(r.drops, 1);
    EXPECT_EQ(r.action, 1);
    EXPECT_EQ(r.frame->ptsUs, pts[3]);
    // force shows a frame 5 s early.
    r = p.renderTick(pts[4] - 5000000, true);
    EXPECT_EQ(r.action, 1);
    EXPECT_EQ(r.frame->ptsUs, pts[4]);
    EXPECT_EQ(p.stats().dropped, 1);
    EXPECT_GE(p.stats().duplicateTicks, 1);
}

TEST(PlaybackPipeline, FastClockDropsAtMostNineFramesPerTick)
{
    LogCapture log;
    PlaybackPipeline p;
    ASSERT_TRUE(p.open(clip(25, false)));
    p.play();
    // 20 queued frames are enough for two capped ticks and a forced one; a decode call still
    // running after the pause may only add frames, so no count below depends on its timing.
    ASSERT_TRUE(waitUntil([&] { return p.videoFrameQueueDepth() >= 20; }));
    p.pause();
    auto r = p.renderTick(60000000, false);
    EXPECT_EQ(r.action, 0);
    EXPECT_EQ(r.drops, 9);
    EXPECT_EQ(r.headPtsUs, 0);
    EXPECT_EQ(log.count("drop cap hit (8 per tick) audioUs=60000000"), 1);
    EXPECT_EQ(p.stats().dropped, 9);
    r = p.renderTick(60000000, false);
    EXPECT_EQ(r.drops, 9);
    EXPECT_EQ(p.stats().dropped, 18);
    // force presents even a late frame.
    r = p.renderTick(60000000, true);
    EXPECT_EQ(r.action, 1);
    EXPECT_EQ(r.drops, 0);
}

TEST(PlaybackPipeline, SeekDeliversTheFirstFrameAtOrAfterTheLatestTarget)
{
    PlaybackPipeline p;
    ASSERT_TRUE(p.open(clip(25, true, true, 4.0)));
    p.play();
    firstFrame(p);
    p.seek(1000000);
    EXPECT_TRUE(p.isSeekPending());
    EXPECT_EQ(p.displayedPtsUs(), -1);
    EXPECT_FALSE(p.latestFrame());
    auto r = firstFrame(p);
    ASSERT_EQ(r.action, 1);
    EXPECT_EQ(r.frame->ptsUs, 1000000);
    EXPECT_FALSE(p.isSeekPending());

    // Two seeks in a row: the later one wins.
    p.seek(500000);
    p.seek(2480000);
    r = firstFrame(p);
    ASSERT_EQ(r.action, 1);
    EXPECT_EQ(r.frame->ptsUs, 2480000);
    // Backwards.
    p.seek(120000);
    r = firstFrame(p);
    EXPECT_EQ(r.frame->ptsUs, 120000);
    EXPECT_GE(p.stats().lastGopMs, 0);
    EXPECT_GE(p.stats().avgGopMs, 0);
}

TEST(PlaybackPipeline, SeekWhilePausedTakesEffectOnPlay)
{
    PlaybackPipeline p;
    ASSERT_TRUE(p.open(clip(25)));
    p.seek(1200000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(p.videoFrameQueueDepth(), 0);
    p.play();
    auto r = firstFrame(p);
    ASSERT_EQ(r.action, 1);
    EXPECT_EQ(r.frame->ptsUs, 1200000);
}

TEST(PlaybackPipeline, SeekBeyondTheEndStaysPending)
{
    PlaybackPipeline p;
    ASSERT_TRUE(p.open(clip(25)));
    p.play();
    p.seek(30000000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(p.isSeekPending());
    EXPECT_EQ(p.renderTick(0, true).action, 0);
    EXPECT_EQ(p.videoFrameQueueDepth(), 0);
}

TEST(PlaybackPipeline, PauseParksAndPlayResumes)
{
    PlaybackPipeline p;
    ASSERT_TRUE(p.open(clip(25)));
    p.play();
    ASSERT_EQ(firstFrame(p).action, 1);
    p.pause();
    // Parked workers stop short of the end: what comes out while paused is bounded by the
    // frame queue (32) plus the decode call running at the pause, far from the clip's 50 frames.
    // The drain ends once nothing has come for 300 ms; a frame arriving later stays queued.
    int shown = 1;
    auto lastFrame = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - lastFrame < std::chrono::milliseconds(300)) {
        if (p.renderTick(0, true).action == 1) {
            ++shown;
            lastFrame = std::chrono::steady_clock::now();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_LT(shown, 40);
    // Play resumes decoding up to the end of the clip.
    p.play();
    ASSERT_TRUE(waitUntil([&] {
        if (p.renderTick(0, true).action == 1)
            ++shown;
        return shown == 50;
    }));
}

TEST(PlaybackPipeline, AudioOnlyAndVideoOnlySources)
{
    PlaybackPipeline audio;
    ASSERT_TRUE(audio.open(clip(25, true, false)));
    EXPECT_FALSE(audio.hasVideo());
    EXPECT_TRUE(audio.hasAudio());
    audio.play();
    EXPECT_GE(audio.waitForAudioFrames(3, 5000), 3);
    EXPECT_LE(audio.audioFrameQueueDepth(), 16);
    const auto r = audio.renderTick(0, true);
    EXPECT_EQ(r.action, 0);
    EXPECT_EQ(audio.stats().duplicateTicks, 0); // without video a tick counts nothing
    EXPECT_FALSE(audio.requestSoftwareDecodeFallback());

    PlaybackPipeline video;
    ASSERT_TRUE(video.open(clip(25, false)));
    EXPECT_FALSE(video.hasAudio());
    EXPECT_EQ(video.waitForAudioFrames(3, 100), 0);
}

TEST(PlaybackPipeline, OpenFailuresAreReportedOnce)
{
    LogCapture log;
    test::TempDir tmp("kx-playback");
    PlaybackPipeline missing;
    EXPECT_FALSE(missing.open((tmp / "none.mp4").string()));
    EXPECT_EQ(log.count("PlaybackPipeline: demuxer open failed for"), 1);

    const auto subs = tmp / "only-text.srt";
    test::writeFile(subs, "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n");
    PlaybackPipeline text;
    EXPECT_FALSE(text.open(subs.string()));
    EXPECT_EQ(log.count("has neither video nor audio"), 1);

    PlaybackPipeline twice;
    const std::string path = clip(25);
    ASSERT_TRUE(twice.open(path));
    EXPECT_FALSE(twice.open(path));
    EXPECT_EQ(log.count("PlaybackPipeline::open called twice on '" + path + "'"), 1);
    twice.shutdown();
    EXPECT_FALSE(twice.open(path)); // a pipeline is never reopened
}

TEST(PlaybackPipeline, SoftwareFallbackRequestWorksOncePerPipeline)
{
    PlaybackPipeline p;
    ASSERT_TRUE(p.open(clip(25)));
    p.play();
    EXPECT_TRUE(p.requestSoftwareDecodeFallback());
    EXPECT_FALSE(p.requestSoftwareDecodeFallback());
    // Already decoding in software: the request is consumed and playback goes on.
    EXPECT_EQ(firstFrame(p).action, 1);
}

TEST(PlaybackPipeline, TelemetryEvery240TicksAndAudioFormatChanges)
{
    LogCapture log;
    PlaybackPipeline p;
    ASSERT_TRUE(p.open(clip(25)));
    for (int i = 0; i < 239; ++i)
        p.renderTick(0, false);
    EXPECT_EQ(log.count("PlaybackPipeline telemetry:"), 0);
    p.renderTick(0, false);
    EXPECT_EQ(log.count("PlaybackPipeline telemetry: displayed=0 dropped=0 dups=239 drop%=0.0"), 1);
    for (int i = 0; i < 240; ++i)
        p.renderTick(0, false);
    EXPECT_EQ(log.count("PlaybackPipeline telemetry:"), 2);

    p.setTargetAudioFormat(0, 2);
    EXPECT_EQ(log.count("setTargetAudioFormat: invalid sr=0 ch=2; ignored"), 1);
    p.setTargetAudioFormat(48000, 2);
    EXPECT_EQ(log.count("setTargetAudioFormat: sr="), 0);
    p.setTargetAudioFormat(44100, 1);
    EXPECT_EQ(log.count("setTargetAudioFormat: sr=44100 ch=1"), 1);
}

TEST(PlaybackPipeline, ShutdownWithAFullFrameQueueReturnsPromptly)
{
    PlaybackPipeline p;
    ASSERT_TRUE(p.open(clip(25, true, true, 4.0)));
    p.play();
    // Nobody consumes: the video thread blocks in its push, the demux thread in its packet push.
    ASSERT_TRUE(waitUntil([&] { return p.videoFrameQueueDepth() == 32; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    p.shutdown();
    EXPECT_TRUE(p.hasState());
    p.shutdown(); // twice is harmless
    EXPECT_EQ(p.renderTick(0, true).action, 0);
}

TEST(PlaybackPipeline, ControlRacesEndInACleanShutdown)
{
    const std::string path = clip(25, true, true, 4.0);
    std::mt19937 rng(3);
    for (int round = 0; round < 8; ++round) {
        auto p = std::make_unique<PlaybackPipeline>();
        ASSERT_TRUE(p->open(path));
        for (int step = 0; step < 60; ++step) {
            switch (rng() % 6) {
            case 0:
                p->play();
                break;
            case 1:
                p->pause();
                break;
            case 2:
                p->seek(static_cast<std::int64_t>(rng() % 4000000));
                break;
            case 3:
                p->requestSoftwareDecodeFallback();
                break;
            default: {
                auto r = p->renderTick(static_cast<std::int64_t>(rng() % 4000000), rng() % 2);
                if (r.action == 1) {
                    EXPECT_TRUE(r.frame && r.frame->width == 320);
                }
                break;
            }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        }
        if (round % 2)
            p->shutdown();
        EXPECT_TRUE(p->hasState());
        p.reset(); // the destructor shuts down when the owner did not
    }
}

} // namespace
} // namespace kx
