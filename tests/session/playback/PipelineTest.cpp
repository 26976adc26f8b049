// Real pipelines over generated media: playback on the dummy sound card through a three-slice,
// two-file timeline, the preroll adopted at each cut, a seek tearing the preroll down, a
// same-file split running on without a seek; and, on the fallback clock, the cold-start gate.
#include "PlaybackFixture.h"

#include "support/LogCapture.h"

#include "core/preview/PreviewFrameProvider.h"

#include <QElapsedTimer>
#include <QTest>

#include <fstream>
#include <iterator>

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

using ColdStartGate = PlaybackTest;

TEST_F(ColdStartGate, HoldsTheClockUntilTheFirstFrameThenReleases)
{
    open([](ProjectBuilder& b) { b.mainSlice(fileSlice("s0", fileA(), 0, 0, 3 * kSecond, 4 * kSecond)); });
    pc().seek(500);
    pc().play();
    ASSERT_TRUE(pc().state().coldStartGateArmed);
    bool heldThroughout = true;
    const bool released = tickUntil(
        [&] {
            if (pc().state().coldStartGateArmed && mixer.clockUs() != 500 * kMs)
                heldThroughout = false;
            return !pc().state().coldStartGateArmed;
        },
        400, 16000);
    ASSERT_TRUE(released);
    EXPECT_TRUE(heldThroughout);
    EXPECT_TRUE(session->isPlaying());
    const std::int64_t before = mixer.clockUs();
    tick(100000);
    EXPECT_EQ(mixer.clockUs(), before + 100000); // released and unpaused
}

// An H.264 file whose media data is all zeros: the stream and its sample table are intact, but
// every sample is a run of empty units and no picture ever decodes.
std::filesystem::path undecodableVideo(const std::filesystem::path& dir)
{
    ClipSpec spec;
    spec.audio = false;
    spec.durationSec = 10.0;
    const auto src = makeClip(spec);
    std::ifstream in(src, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t tag = bytes.find("mdat");
    EXPECT_NE(tag, std::string::npos);
    if (tag != std::string::npos && tag >= 4) {
        const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
        const std::uint32_t size = (b(tag - 4) << 24) | (b(tag - 3) << 16) | (b(tag - 2) << 8) | b(tag - 1);
        const std::size_t end = std::min(bytes.size(), tag - 4 + static_cast<std::size_t>(size));
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(tag + 4),
            bytes.begin() + static_cast<std::ptrdiff_t>(end), '\0');
    }
    const auto out = dir / "undecodable.mp4";
    std::ofstream(out, std::ios::binary) << bytes;
    return out;
}

TEST_F(ColdStartGate, GivesUpAtItsCeilingWhenNoPictureArrives)
{
    const auto bad = undecodableVideo(dir.path());
    open([&](ProjectBuilder& b) { b.mainSlice(fileSlice("s0", bad, 0, 0, 8 * kSecond, 10 * kSecond)); });
    LogCapture log;
    pc().play();
    ASSERT_NE(pc().activePipeline(), nullptr);
    ASSERT_TRUE(pc().state().coldStartGateArmed);
    for (int i = 0; i < 6 && session->isPlaying(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(mixer.clockUs(), 0);
        tick(2'000'000);
    }
    EXPECT_FALSE(session->isPlaying());
    EXPECT_EQ(pc().activePipeline(), nullptr);
    EXPECT_EQ(pc().state().counters.gateAborts, 1);
    EXPECT_TRUE(log.contains("hang ceiling"));
    EXPECT_EQ(mixer.clockUs(), 0);
    // Software decoding was asked for once, 3 s into the wait.
    EXPECT_EQ(pc().state().counters.softwareFallbacks, 1);
    EXPECT_EQ(log.count("requesting software decode fallback"), 1);
}

} // namespace
} // namespace kx::test
