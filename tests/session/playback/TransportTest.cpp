// Transport on the mixer's fallback clock: the tick turns the clock into the playhead, segment
// play and the project end stop playback, seeks clamp, frame steps and edit jumps land where they
// should. The slices point at files that do not exist, so no pipeline is mounted and the failed
// open is retried only after its cooldown.
#include "PlaybackFixture.h"

namespace kx::test {
namespace {

using Transport = PlaybackTest;

constexpr std::int64_t kMs = 1000;

TEST_F(Transport, TickFollowsTheClockAndStopsAtTheProjectEnd)
{
    open([](ProjectBuilder& b) { b.main({ 1 * kSecond, 1 * kSecond }); });
    QSignalSpy playing(session.get(), &EditorSession::playingChanged);
    pc().play();
    ASSERT_TRUE(session->isPlaying());
    EXPECT_EQ(playing.count(), 1);
    for (int i = 0; i < 10; ++i)
        tick(100000);
    EXPECT_EQ(session->playheadUs(), 1000 * kMs);
    EXPECT_EQ(session->playheadMs(), mixer.clockUs() / 1000);
    for (int i = 0; i < 12 && session->isPlaying(); ++i)
        tick(100000);
    EXPECT_FALSE(session->isPlaying());
    EXPECT_EQ(session->playheadMs(), session->durationMs() - 1);
    EXPECT_EQ(mixer.clockUs(), (session->durationMs() - 1) * 1000);
    EXPECT_EQ(playing.count(), 2);
    // Play again from the end restarts at 0.
    pc().play();
    EXPECT_EQ(session->playheadUs(), 0);
}

TEST_F(Transport, SegmentPlayStopsOneMillisecondBeforeItsEnd)
{
    open([](ProjectBuilder& b) { b.main({ 5 * kSecond }); });
    pc().playSegmentMs(2000, 3000);
    EXPECT_EQ(session->playheadMs(), 2000);
    EXPECT_TRUE(pc().isSegmentPlaying());
    for (int i = 0; i < 20 && session->isPlaying(); ++i)
        tick(100000);
    EXPECT_FALSE(session->isPlaying());
    EXPECT_EQ(session->playheadMs(), 2999);
    EXPECT_FALSE(pc().isSegmentPlaying());
    EXPECT_EQ(pc().state().segmentEndMs, -1);
}

TEST_F(Transport, FailedOpenWaitsForItsCooldown)
{
    open([](ProjectBuilder& b) { b.main({ 20 * kSecond }); });
    pc().play();
    EXPECT_EQ(pc().state().counters.failedOpens, 1);
    for (int i = 0; i < 40; ++i)
        tick(100000); // 4 s: every tick meets the cooldown
    EXPECT_EQ(pc().state().counters.failedOpens, 1);
    EXPECT_GE(pc().state().counters.cooldownSkips, 30);
    tick(1100000);
    EXPECT_EQ(pc().state().counters.failedOpens, 2);
    EXPECT_EQ(pc().activePipeline(), nullptr);
    EXPECT_TRUE(session->isPlaying()); // the preview falls back to decoded frames
}

TEST_F(Transport, SeekClampsAndAnnounces)
{
    open([](ProjectBuilder& b) { b.main({ 2 * kSecond }); });
    struct Case {
        qint64 ms;
        std::int64_t trailing;
        qint64 expected;
    };
    const Case cases[] = { { -5, 0, 0 }, { 1500, 0, 1500 }, { 2000, 0, 1999 }, { 9000, 0, 1999 } };
    for (const Case& c : cases) {
        pc().seek(c.ms);
        EXPECT_EQ(session->playheadMs(), c.expected) << c.ms;
        EXPECT_EQ(mixer.clockUs(), c.expected * 1000) << c.ms;
    }
    QSignalSpy moved(session.get(), &EditorSession::playheadMsChanged);
    QSignalSpy completed(session.get(), &EditorSession::seekCompleted);
    pc().seek(1999);
    EXPECT_EQ(moved.count(), 1); // same position still announces
    pc().seekQuiet(1999);
    EXPECT_EQ(moved.count(), 1); // the quiet seek does not
    EXPECT_EQ(completed.count(), 2);
}

TEST_F(Transport, FrameStepsUseTheFastestVideoRate)
{
    struct Case {
        double fps;
        int frames;
        qint64 expected;
    };
    const Case cases[] = { { 30.0, 1, 1033 }, { 12.0, 1, 1042 }, { 0.0, 1, 1033 }, { 30.0, -1, 967 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        session = std::make_unique<EditorSession>(nullptr);
        pc().setAudioMixer(&mixer);
        TempDir own { "kx-step" };
        ASSERT_TRUE(createOpenProject(project(), own.path()));
        ProjectBuilder b(project());
        VideoSlice s = makeVideoSlice("v", 0, 5 * kSecond);
        s.mediaInfo.fps = c.fps;
        b.mainSlice(s).apply();
        session->rebuildUuidIndex();
        pc().seek(1000);
        pc().nudgePlayheadFrames(c.frames);
        EXPECT_EQ(session->playheadMs(), c.expected);
    }
}

TEST_F(Transport, EditJumpsLandOnRaisedSliceStartsAndWrap)
{
    open([](ProjectBuilder& b) {
        VideoSlice a = makeVideoSlice("a", 0, 1000500);
        VideoSlice c = makeVideoSlice("c", 1000500, 2 * kSecond);
        b.mainSlice(a).mainSlice(c);
    });
    pc().seek(0);
    pc().jumpToNextEdit();
    EXPECT_EQ(session->playheadMs(), 1001); // 1000.5 ms counts as 1001 ms
    EXPECT_EQ(session->selectedClipId(), QStringLiteral("c"));
    pc().jumpToNextEdit();
    EXPECT_EQ(session->playheadMs(), 0); // wraps to the start
    pc().seek(500);
    pc().jumpToPrevEdit();
    EXPECT_EQ(session->playheadMs(), 0);
    pc().seek(2500);
    pc().jumpToPrevEdit();
    EXPECT_EQ(session->playheadMs(), 1001);
    pc().jumpToProjectEnd();
    EXPECT_EQ(session->playheadMs(), 2999); // the main track's end, clamped 1 ms before the project end
}

TEST_F(Transport, PauseWhileStoppedIsQuiet)
{
    open([](ProjectBuilder& b) { b.main({ kSecond }); });
    QSignalSpy playing(session.get(), &EditorSession::playingChanged);
    pc().pause();
    EXPECT_EQ(playing.count(), 0);
}

} // namespace
} // namespace kx::test
