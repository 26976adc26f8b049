// Real pipelines over generated media on the dummy sound card: playback through a three-slice,
// two-file timeline with the preroll adopted at each cut, a seek tearing the preroll down, a
// same-file split running on without a seek, and the junction and tail audio ramps.
#include "../playback/PlaybackFixture.h"

#include "support/LogCapture.h"

#include "core/preview/PreviewFrameProvider.h"

#include <QElapsedTimer>
#include <QTest>

namespace kx::test {
namespace {

constexpr std::int64_t kMs = 1000;

class RealtimePlayback : public PlaybackTest {
protected:
    RealtimePlayback()
        : PlaybackTest("dummy")
    {
    }
    void SetUp() override { pc().setAudioMixer(&mixer); }

    template <typename Pred> bool waitUntil(Pred pred, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QTest::qWait(5);
        }
        return true;
    }
};

// Three slices, two files: A[0, 1.5 s) | B[0, 1.5 s) | A[1.5 s, 3 s).
void threeSlices(ProjectBuilder& b)
{
    const auto a = fileA();
    const auto bb = fileB();
    b.mainSlice(fileSlice("s0", a, 0, 0, 1500 * kMs, 4 * kSecond));
    b.mainSlice(fileSlice("s1", bb, 1500 * kMs, 0, 1500 * kMs, 3 * kSecond));
    b.mainSlice(fileSlice("s2", a, 3000 * kMs, 1500 * kMs, 1500 * kMs, 4 * kSecond));
}

TEST_F(RealtimePlayback, PlaysThroughCutsOnPrerolledPipelinesAndStopsAtTheEnd)
{
    open(threeSlices);
    LogCapture log;
    pc().play();
    ASSERT_TRUE(session->isPlaying());
    ASSERT_NE(pc().activePipeline(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !pc().state().coldStartGateArmed; }, 10000));

    QElapsedTimer wall;
    wall.start();
    const std::int64_t p0 = session->playheadUs();
    QTest::qWait(3000);
    const std::int64_t p1 = session->playheadUs();
    const double elapsedUs = wall.nsecsElapsed() / 1000.0;
    // The playhead advances with the clock: within 2 % (one tick and one device buffer at least).
    EXPECT_NEAR(static_cast<double>(p1 - p0), elapsedUs, std::max(0.02 * elapsedUs, 60000.0));

    ASSERT_TRUE(waitUntil([&] { return !session->isPlaying(); }, 8000));
    EXPECT_EQ(session->playheadMs(), session->durationMs() - 1);
    const auto& c = pc().state().counters;
    EXPECT_EQ(c.mounts, 1);
    EXPECT_EQ(c.prerollAdoptions, 2);
    EXPECT_EQ(c.rebuilds, 0);
    EXPECT_EQ(log.count("cut_telemetry: type=swap_prerolled"), 2);
    EXPECT_EQ(log.count("type=swap_rebuild"), 0);
    EXPECT_GT(c.framesPushed, 60);
    VideoFrameYuv420 frame;
    EXPECT_TRUE(session->previewFrameProvider()->peekLatestFrame(0, &frame, nullptr, nullptr));
}

TEST_F(RealtimePlayback, SeekWhilePlayingTearsThePrerollDown)
{
    open(threeSlices);
    pc().play();
    ASSERT_TRUE(waitUntil([&] { return pc().state().pendingPreroll || pc().state().prerolledPipeline; }, 8000));
    pc().seek(200);
    EXPECT_FALSE(pc().state().pendingPreroll);
    EXPECT_FALSE(pc().state().prerolledPipeline);
    EXPECT_TRUE(session->isPlaying());
    EXPECT_EQ(pc().state().activePipelineSliceUuid, "s0");
}

TEST_F(RealtimePlayback, SameFileSplitRunsOnWithoutSeekOrSecondPipeline)
{
    open([](ProjectBuilder& b) {
        const auto a = fileA();
        b.mainSlice(fileSlice("s0", a, 0, 0, 1000 * kMs, 4 * kSecond));
        b.mainSlice(fileSlice("s1", a, 1000 * kMs, 1000 * kMs, 1000 * kMs, 4 * kSecond));
    });
    LogCapture log;
    pc().play();
    ASSERT_TRUE(waitUntil([&] { return session->playheadMs() > 1300; }, 10000));
    const auto& c = pc().state().counters;
    EXPECT_EQ(c.mounts, 1);
    EXPECT_EQ(c.prerollsStarted, 0);
    EXPECT_GE(c.sameSourceContinuations, 1);
    EXPECT_EQ(c.sameSourceSeeks, 0);
    EXPECT_EQ(pc().state().activePipelineSliceUuid, "s1");
    EXPECT_TRUE(log.contains("skip OUT ramp") || !log.contains("armed OUT ramp"));
}

TEST_F(RealtimePlayback, JunctionAndTailRampsAreArmedOnceEach)
{
    open([](ProjectBuilder& b) {
        b.mainSlice(fileSlice("s0", fileA(), 0, 0, 2 * kSecond, 4 * kSecond));
        VideoSlice next = fileSlice("s1", fileB(), 2 * kSecond, 0, 2 * kSecond, 3 * kSecond);
        next.transition.type = static_cast<TransitionType>(1);
        next.transition.intervalUs = kSecond;
        b.mainSlice(next);
        b.page().tailTransition.type = static_cast<TransitionType>(1);
        b.page().tailTransition.intervalUs = kSecond;
    });
    LogCapture log;
    pc().seek(1200);
    pc().play();
    ASSERT_TRUE(waitUntil([&] { return !session->isPlaying(); }, 10000));
    // The junction OUT ramp 500 ms before the cut, and the tail ramp in the last second.
    EXPECT_EQ(log.count("armed OUT ramp for junction uuid='s1' halfUs=500000"), 1);
    EXPECT_EQ(log.count("armed tail OUT ramp"), 1);
    EXPECT_EQ(pc().state().counters.prerollAdoptions, 1);
    EXPECT_GE(mixer.rampCounters().swapInTotal, 1); // the IN side of the adopted pipeline
}

} // namespace
} // namespace kx::test
