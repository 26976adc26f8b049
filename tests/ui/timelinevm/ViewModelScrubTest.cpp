// Scrubbing through the view model with the real playback controller: a scripted 200-step scrub
// and the seeks it sends, the in-flight limit, the final settle, clamping, click seeks; and the
// playhead occupancy with the selection that follows it.
#include "ViewModelFixture.h"

#include "session/PlaybackController.h"
#include "session/ProxyController.h"

#include <QElapsedTimer>

#include <algorithm>
#include <limits>

#include <vector>

namespace kx::test {
namespace {

class ScrubTest : public ViewModelTest {
protected:
    std::vector<qint64> seeks; // positions of every completed seek, in order

    void openThreeSlices()
    {
        open([](ProjectBuilder& b) { b.main({ 10 * kSecond, 10 * kSecond, 10 * kSecond }); });
        QObject::connect(
            session.get(), &EditorSession::seekCompleted, vm.get(), [this](qlonglong ms) { seeks.push_back(ms); });
    }

    // Waits `ms` milliseconds of event-loop time.
    static void idle(int ms)
    {
        QElapsedTimer t;
        t.start();
        waitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
    }

    PlaybackController& playback() { return *session->playbackController(); }
};

TEST_F(ScrubTest, ScriptedScrubSendsOneSeekAtATimeAndSettlesOnce)
{
    openThreeSlices();
    ProxyController& proxy = *session->proxyController();
    std::vector<qint64> script;
    for (int i = 1; i <= 120; ++i)
        script.push_back(i * 80); // forward inside the first slice
    for (int i = 1; i <= 40; ++i)
        script.push_back(9600 + i * 250); // forward across into the second slice
    for (int i = 1; i <= 40; ++i)
        script.push_back(19600 - i * 100); // backward
    ASSERT_EQ(script.size(), 200u);

    vm->beginScrub();
    EXPECT_TRUE(proxy.interactiveScrub());
    std::size_t forwardInFirst = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const std::size_t before = seeks.size();
        const bool backward = !seeks.empty() && script[i] < seeks.back();
        vm->scrubTo(script[i]);
        EXPECT_EQ(session->playheadMs(), script[i]) << "the shown playhead follows every step";
        EXPECT_FALSE(vm->scrubSeekInFlight());
        EXPECT_LE(seeks.size(), before + 1) << "at most one seek per step";
        if (i < 120 && i > 0)
            forwardInFirst += seeks.size() - before;
        if (backward)
            EXPECT_EQ(seeks.size(), before + 1) << "every step back from the last seek seeks, at " << script[i];
    }
    // Forward steps inside one slice seek only once a second has gone by since the last seek.
    for (std::size_t k = 1; k < seeks.size(); ++k) {
        const qint64 step = seeks[k] - seeks[k - 1];
        if (step > 0 && step < 1000)
            EXPECT_NE(seeks[k] / 10000, seeks[k - 1] / 10000) << "short forward seek inside one slice at " << seeks[k];
    }
    EXPECT_LE(forwardInFirst, 9u);
    EXPECT_GE(forwardInFirst, 8u);

    // The settle: nothing at once, one notifying seek on the last position later, then nothing.
    const std::size_t beforeEnd = seeks.size();
    QSignalSpy playhead(session.get(), &EditorSession::playheadMsChanged);
    vm->endScrub();
    spin();
    EXPECT_EQ(seeks.size(), beforeEnd);
    EXPECT_TRUE(proxy.interactiveScrub());
    ASSERT_TRUE(waitUntil([&] { return seeks.size() > beforeEnd; }));
    EXPECT_EQ(seeks.back(), script.back());
    EXPECT_GE(playhead.count(), 1) << "the settle seek notifies even on an unchanged position";
    EXPECT_FALSE(proxy.interactiveScrub());
    EXPECT_FALSE(vm->isScrubbing());
    idle(400);
    EXPECT_EQ(seeks.size(), beforeEnd + 1) << "exactly one settle";
}

TEST_F(ScrubTest, SeeksWaitForTheOneInFlight)
{
    openThreeSlices();
    vm->beginScrub();
    // Hold the completion back: the first seek stays in flight.
    session->blockSignals(true);
    vm->scrubTo(5000);
    EXPECT_TRUE(vm->scrubSeekInFlight());
    EXPECT_EQ(playback().pendingRepaintMs(), 5000);
    vm->scrubTo(15000);
    vm->scrubTo(2000);
    EXPECT_EQ(playback().pendingRepaintMs(), 5000) << "no second seek while one is in flight";
    EXPECT_EQ(session->playheadMs(), 2000);
    session->blockSignals(false);
    emit session->seekCompleted(5000);
    EXPECT_NE(std::find(seeks.begin(), seeks.end(), 2000), seeks.end()) << "the completion sends the newest position";
    EXPECT_EQ(playback().pendingRepaintMs(), 2000);
    EXPECT_EQ(std::count(seeks.begin(), seeks.end(), 15000), 0) << "the intermediate position was never sought";
    EXPECT_FALSE(vm->scrubSeekInFlight());
}

TEST_F(ScrubTest, ClampingReentryAndStrayEnds)
{
    openThreeSlices();
    ProxyController& proxy = *session->proxyController();
    vm->beginScrub();
    vm->scrubTo(99999999);
    EXPECT_EQ(session->playheadMs(), session->clampPlayheadMs(30000)) << "the playable end";
    vm->scrubTo(-50);
    EXPECT_EQ(session->playheadMs(), 0);
    // Release and press again within the settle time: the same scrub goes on.
    vm->endScrub();
    vm->beginScrub();
    const std::size_t before = seeks.size();
    idle(350);
    EXPECT_EQ(seeks.size(), before) << "no settle while pressed again";
    EXPECT_TRUE(proxy.interactiveScrub());
    vm->endScrub();
    ASSERT_TRUE(waitUntil([&] { return !vm->isScrubbing(); }));
    EXPECT_EQ(seeks.size(), before + 1);

    // An end without a begin starts nothing.
    vm->endScrub();
    idle(350);
    EXPECT_EQ(seeks.size(), before + 1);

    // Without a project nothing moves.
    TimelineViewModel bare(nullptr);
    bare.scrubTo(500);
    bare.endScrub();
}

TEST_F(ScrubTest, ClickSeeksArmTheScrollOnlyWhenThePlayheadMoves)
{
    openThreeSlices();
    QSignalSpy armed(vm.get(), &TimelineViewModel::clickSeekArmed);
    playback().seek(4000);
    seeks.clear();
    vm->seekToClickMs(4000);
    EXPECT_EQ(armed.count(), 0);
    EXPECT_EQ(seeks.size(), 1u) << "it still seeks";
    vm->seekToClickMs(6000);
    EXPECT_EQ(armed.count(), 1);
    EXPECT_EQ(session->playheadMs(), 6000);
    vm->setPxPerMs(0.1);
    vm->seekToClickPx(250);
    EXPECT_EQ(session->playheadMs(), 2500);
    vm->seekToClickPx(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(session->playheadMs(), 2500) << "ignored";
    vm->seekToClickPx(-40);
    EXPECT_EQ(session->playheadMs(), 0) << "clamped";

    QSignalSpy reveal(vm.get(), &TimelineViewModel::revealTimelineRangeRequested);
    vm->requestRevealClip(QStringLiteral("m1"));
    vm->requestRevealClip(QStringLiteral("nothing"));
    vm->requestRevealTime(std::numeric_limits<double>::quiet_NaN());
    vm->requestRevealTime(1234.5);
    ASSERT_EQ(reveal.count(), 2);
    EXPECT_EQ(reveal.at(0), (QList<QVariant> { 10000.0, 20000.0 }));
    EXPECT_EQ(reveal.at(1), (QList<QVariant> { 1234.5, 1234.5 }));
}

TEST_F(ViewModelTest, SelectionFollowsThePlayheadUnlessHeld)
{
    open([](ProjectBuilder& b) {
        b.main({ 2 * kSecond, 2 * kSecond });
        b.mainSlice(makeVideoSlice("late", 5 * kSecond, 2 * kSecond));
        b.overlay("o", 0, 3 * kSecond);
        b.text("t1", 0, 8 * kSecond);
    });
    PlaybackController& playback = *session->playbackController();
    session->setSelectedClipIdFromUserClick(QString());
    playback.seek(500);
    EXPECT_EQ(session->selectedClipId(), "m0");
    EXPECT_TRUE(vm->playheadOnMainLaneClip());
    EXPECT_TRUE(vm->isVideoClipUnderPlayhead(QStringLiteral("o")));
    EXPECT_EQ(vm->playheadOccupyingVideoClipIds(), (QStringList { "m0", "o" }));

    playback.seek(2000);
    EXPECT_EQ(session->selectedClipId(), "m0") << "held at its end although m1 begins there";
    playback.seek(2500);
    EXPECT_EQ(session->selectedClipId(), "m1");
    playback.seek(4500);
    EXPECT_TRUE(session->selectedClipId().isEmpty()) << "a hole in the main track clears the selection";
    EXPECT_FALSE(vm->playheadOnMainLaneClip());

    session->setSelectedClipIdFromUserClick(QStringLiteral("t1"));
    playback.seek(5500);
    EXPECT_EQ(session->selectedClipId(), "t1") << "a text selection stays";
    playback.seek(7000);
    EXPECT_EQ(vm->playheadOccupyingVideoClipIds(), (QStringList { "late" })) << "the main track's end is inclusive";

    // With a trim clip the selection stays put.
    session->setTrimClipId(QStringLiteral("m1"));
    playback.seek(500);
    EXPECT_EQ(session->selectedClipId(), "m1");
}

} // namespace
} // namespace kx::test
