// Gestures, selection, split, transition and AI-task requests through the view model, ending in
// the drag, clip edit and effects controllers over a real session and command stack.
#include "ViewModelFixture.h"

#include "session/PlaybackController.h"
#include "session/TimelineDragController.h"
#include "support/LogCapture.h"

#include <QVariantMap>

namespace kx::test {
namespace {

// Stands for the AI task service: one failed task per slice uuid, configurable.
class AiTasksDouble : public QObject {
    Q_OBJECT
public:
    QHash<QString, QVariantMap> tasks;
    QStringList retried;

    Q_INVOKABLE QVariantMap taskForSlice(const QString& projectDir, const QString& sliceUuid) const
    {
        Q_UNUSED(projectDir);
        return tasks.value(sliceUuid);
    }
    Q_INVOKABLE void retry(const QString& taskId) { retried.push_back(taskId); }
    Q_INVOKABLE QStringList generatingClipIdsFor(const QString& projectDir) const
    {
        Q_UNUSED(projectDir);
        QStringList ids = tasks.keys();
        ids.push_back(ids.value(0));
        return ids;
    }

signals:
    void taskChanged();
};

class GestureTest : public ViewModelTest {
protected:
    CommandStack& stack() { return *session->commandStack(); }
    TimelineDragController& drag() { return *session->dragController(); }

    void openOverlays()
    {
        open([](ProjectBuilder& b) {
            b.main({ 20 * kSecond });
            b.overlay("o1", 0, kSecond).overlay("o2", 5 * kSecond, kSecond).overlay("o3", 10 * kSecond, 3 * kSecond);
        });
        vm->setPxPerMs(1.0);
    }
};

TEST_F(GestureTest, MoveGestureResolvesItsDropAndCommitsOneUndoStep)
{
    openOverlays();
    const std::size_t undo = stack().undoCount();
    QSignalSpy state(vm.get(), &TimelineViewModel::dragStateChanged);
    QSignalSpy offset(vm.get(), &TimelineViewModel::dragOffsetChanged);
    vm->beginMoveSlice(QStringLiteral("o3"));
    EXPECT_EQ(vm->draggingSliceId(), "o3");
    EXPECT_EQ(vm->draggingKind(), "photo") << "overlay video slices drag as photos";
    EXPECT_EQ(vm->draggingTrackUuid(), "ov1");
    EXPECT_DOUBLE_EQ(vm->draggingStartMs(), 10000);
    EXPECT_DOUBLE_EQ(vm->draggingDurationMs(), 3000);
    const int stateAfterBegin = state.count();
    EXPECT_GE(stateAfterBegin, 1);

    offset.clear();
    for (int step = 1; step <= 13; ++step)
        vm->updateMoveSlice(-500.0 * step, 0);
    EXPECT_EQ(state.count(), stateAfterBegin) << "a move step notifies only the offsets";
    EXPECT_GE(offset.count(), 13);
    EXPECT_NEAR(vm->draggingDxPx(), -6500, 1.0);

    // What QML would draw: the middle of lane 0, fitted into the gap between o1 and o2.
    EXPECT_EQ(vm->resolveDragDropMode("ov1", "o3", 0, 3000, 3, 1, 22), "gapFit");
    EXPECT_EQ(vm->resolveDragTargetLane("ov1", "o3", 0, 3000, 3, 1, 22), -1);
    const QVariantMap fit = vm->previewDropFit("ov1", "o3", 10000 + vm->draggingDxPx(), 3000, 0);
    EXPECT_EQ(fit.value("kind").toString(), "fitInside");
    EXPECT_DOUBLE_EQ(fit.value("startMs").toDouble(), 2000);
    EXPECT_TRUE(vm->wouldOverlapAt("ov1", "o3", 3500, 3000, 0));
    EXPECT_FALSE(vm->wouldOverlapAt("ov1", "o3", 2000, 3000, 0));
    EXPECT_FALSE(vm->videoTrackRowMatchesActiveDrag(QStringLiteral("ov1"))) << "only video drags";

    vm->endMoveSlice(true, -1, 0, QStringLiteral("gapFit"));
    EXPECT_EQ(stack().undoCount(), undo + 1);
    const VideoSlice* moved = session->findSlice("o3");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->startTimeUs, fit.value("startMs").toDouble() * 1000)
        << "the commit lands where the preview showed";
    EXPECT_TRUE(vm->draggingSliceId().isEmpty());
    EXPECT_EQ(vm->draggingSourceRow(), -1);
    EXPECT_DOUBLE_EQ(vm->absorbGuideMs(), -1);
}

TEST_F(GestureTest, DropIntoTheGapBetweenLanesInsertsALane)
{
    openOverlays();
    vm->beginMoveSlice(QStringLiteral("o1"));
    vm->updateMoveSlice(5200, -11); // over o2, half a lane up
    EXPECT_EQ(vm->resolveDragDropMode("ov1", "o1", 0, 1000, 3, 1, 22), "insert");
    const int lane = vm->resolveDragTargetLane("ov1", "o1", 0, 1000, 3, 1, 22);
    EXPECT_EQ(lane, 1);
    EXPECT_EQ(vm->concurrentCountAt("ov1", "o1", 5200, 1000, lane), 2);
    const std::size_t undo = stack().undoCount();
    vm->endMoveSlice(true, -1, lane, vm->resolveDragDropMode("ov1", "o1", 0, 1000, 3, 1, 22));
    EXPECT_EQ(stack().undoCount(), undo + 1);
    EXPECT_EQ(vm->laneCountFor(QStringLiteral("ov1")), 2);
}

TEST_F(GestureTest, EdgeAutoScrollMovesTheDragWithTheContent)
{
    openOverlays();
    QSignalSpy pulses(vm.get(), &TimelineViewModel::autoScrollPulsed);
    vm->setDragViewport(10, 1000);
    EXPECT_EQ(pulses.count(), 0) << "no drag: no auto-scroll";
    vm->beginMoveSlice(QStringLiteral("o3"));
    vm->updateMoveSlice(-100, 0);
    const double before = vm->draggingDxPx();
    vm->setDragViewport(10, 1000);
    ASSERT_TRUE(waitUntil([&] { return pulses.count() >= 1; }));
    EXPECT_DOUBLE_EQ(pulses.at(0).at(0).toDouble(), -5.0);
    EXPECT_LT(vm->draggingDxPx(), before);
    vm->setDragViewport(500, 1000);
    const int count = pulses.count();
    spin();
    EXPECT_EQ(pulses.count(), count) << "stopped in the middle of the viewport";
    vm->endMoveSlice(false);
    EXPECT_EQ(session->findSlice("o3")->startTimeUs, 10 * kSecond) << "a cancelled move changes nothing";
}

TEST_F(GestureTest, TrimGestureEndsInOneUndoStep)
{
    open([](ProjectBuilder& b) { b.main({ 2 * kSecond, 2 * kSecond, 2 * kSecond }); });
    vm->setPxPerMs(0.1);
    const std::size_t undo = stack().undoCount();
    QSignalSpy handle(vm.get(), &TimelineViewModel::trimHandleDraggingChanged);
    vm->beginTrim(QStringLiteral("m1"));
    vm->setTrimHandleDragging(true);
    vm->setTrimHandleDragging(true);
    vm->trimSliceRight(-300);
    vm->trimSliceRight(-500);
    vm->setTrimHandleDragging(false);
    vm->endTrim(false, false);
    EXPECT_EQ(handle.count(), 2);
    EXPECT_EQ(stack().undoCount(), undo + 1);
    EXPECT_EQ(session->findSlice("m1")->displayDurationUs, 1500 * 1000);

    // The left edge: the view follows the leading offset while trimming, and lets go at the end.
    vm->beginTrim(QStringLiteral("m0"));
    vm->trimSliceLeft(400);
    vm->endTrim(false, true);
    EXPECT_DOUBLE_EQ(vm->activeLeftTrimVisualOffsetPx(), 0.0);
    EXPECT_EQ(stack().undoCount(), undo + 2);
}

TEST_F(GestureTest, ClicksSelectSeekAndMakeTheTrimClip)
{
    open([](ProjectBuilder& b) {
        b.main({ 2 * kSecond, 2 * kSecond, 2 * kSecond });
        b.overlay("o", 0, kSecond);
        b.music("mu", 0, kSecond);
        b.text("t1", 0, kSecond);
    });
    PlaybackController& playback = *session->playbackController();
    playback.seek(100);
    QSignalSpy armed(vm.get(), &TimelineViewModel::clickSeekArmed);

    vm->selectClip(QStringLiteral("mu"));
    EXPECT_EQ(session->selectedClipId(), "mu");
    EXPECT_EQ(session->trimClipId(), "mu");
    EXPECT_EQ(session->playheadMs(), 100) << "no click position: no seek";
    EXPECT_EQ(vm->expandedTrackUuid(), "a1");

    vm->selectClipAt(QStringLiteral("m2"), 4500);
    EXPECT_EQ(session->selectedClipId(), "m2");
    EXPECT_EQ(session->playheadMs(), 4500);
    EXPECT_EQ(armed.count(), 1);
    EXPECT_TRUE(vm->expandedTrackUuid().isEmpty()) << "a main-track slice folds the expanded track";

    vm->selectClipAt(QStringLiteral("m2"), 5200);
    EXPECT_EQ(session->trimClipId(), "m2") << "a second click makes it the trim clip";
    EXPECT_EQ(session->playheadMs(), 4500) << "and does not move the playhead";

    vm->selectClipAt(QStringLiteral("m2"), 5000);
    EXPECT_EQ(session->playheadMs(), 5000) << "a click on the trim clip moves the playhead";
    EXPECT_EQ(session->trimClipId(), "m2");

    QSignalSpy visible(vm.get(), &TimelineViewModel::ensureClipVisible);
    vm->selectClipAt(QStringLiteral("o"), -1);
    EXPECT_EQ(vm->expandedTrackUuid(), "ov1");
    EXPECT_EQ(visible.count(), 1);
    vm->clearSelection();
    EXPECT_TRUE(vm->expandedTrackUuid().isEmpty());

    EXPECT_EQ(vm->clipTimeRangeMs("m1"), (QVariantMap { { "startMs", 2000.0 }, { "durationMs", 2000.0 } }));
    page().subtitleTracks[0].items[0].endTimeUs = -5;
    EXPECT_DOUBLE_EQ(vm->clipTimeRangeMs("t1").value("durationMs").toDouble(), 0.0);
    EXPECT_TRUE(vm->clipTimeRangeMs("nothing").isEmpty());
}

TEST_F(GestureTest, SplitAndTransitionRequestsReachTheirControllers)
{
    open([](ProjectBuilder& b) { b.main({ 2 * kSecond, 2 * kSecond, 2 * kSecond }); });
    session->playbackController()->seek(4500);
    const std::size_t undo = stack().undoCount();
    vm->splitClip();
    EXPECT_EQ(page().videoTracks[0].items.size(), 4u);
    EXPECT_EQ(stack().undoCount(), undo + 1);

    LogCapture log;
    QSignalSpy transition(vm.get(), &TimelineViewModel::transitionRequested);
    QSignalSpy head(vm.get(), &TimelineViewModel::headTransitionRequested);
    QSignalSpy tail(vm.get(), &TimelineViewModel::tailTransitionRequested);
    vm->requestTransitionAt(QStringLiteral("m0"));
    EXPECT_EQ(transition.count(), 0) << "no slice on its left";
    vm->requestTransitionAt(QStringLiteral("m1"));
    ASSERT_EQ(transition.count(), 1);
    EXPECT_EQ(transition.at(0).at(0).toString(), "m1");
    vm->requestHeadTransition();
    vm->requestTailTransition();
    EXPECT_EQ(head.count(), 1);
    EXPECT_EQ(tail.count(), 1);

    EXPECT_TRUE(vm->junctionRightSliceUuid("m0", true).isEmpty());
    EXPECT_EQ(vm->junctionRightSliceUuid("m0", false), "m1");
    EXPECT_EQ(vm->junctionRightSliceUuid("m1", true), "m1");
    EXPECT_EQ(vm->mainTrackHandleIconBasename("m0", true),
        session->transitionTrackIconBasename(session->headTransitionType(), 1));
    EXPECT_FALSE(vm->hasLeftNeighborMain("m0"));
    EXPECT_TRUE(vm->hasRightNeighborMain("m0"));
    EXPECT_TRUE(vm->isFirstMainTrackSlice("m0"));
    EXPECT_FALSE(vm->isLastMainTrackSlice("m0"));

    QSignalSpy add(vm.get(), &TimelineViewModel::addSliceRequested);
    vm->requestAddSliceAt(1200);
    vm->requestAddSliceOnTrack(800, QStringLiteral("ov1"));
    ASSERT_EQ(add.count(), 2);
    EXPECT_EQ(add.at(0), (QList<QVariant> { qint64(1200), QString() }));
    EXPECT_EQ(add.at(1), (QList<QVariant> { qint64(800), QStringLiteral("ov1") }));
}

TEST_F(GestureTest, FixedGapsOnlyInProModeWithoutRipple)
{
    open([](ProjectBuilder& b) {
        b.main({ 2 * kSecond });
        b.gap("g", 2 * kSecond);
        b.main({ 2 * kSecond });
    });
    EXPECT_FALSE(vm->isFixedGap("g")) << "quick mode";
    vm->setMainTrackPro(true);
    EXPECT_TRUE(vm->isFixedGap("g"));
    EXPECT_FALSE(vm->isFixedGap("m0"));
    vm->setAutoRippleEnabled(true);
    EXPECT_FALSE(vm->isFixedGap("g"));
    EXPECT_TRUE(vm->isGapEdgeHandle("m0", false));
    EXPECT_FALSE(vm->isGapEdgeHandle("m0", true));
    EXPECT_TRUE(vm->isGapEdgeHandle("g", true));
    EXPECT_EQ(vm->mainLaneClipCount(), 3);
    EXPECT_EQ(vm->mainLaneCardIndex("m1"), 2);

    // Pro mode inserts at the exact time inside a gap.
    vm->setAutoRippleEnabled(false);
    vm->setPxPerMs(0.1);
    EXPECT_EQ(vm->mainLaneInsertionMsForX(250), 2500);
    vm->setMainTrackPro(false);
    EXPECT_EQ(vm->mainLaneInsertionMsForX(250), 2000);
    session->setTrimClipId(QStringLiteral("m0"));
    EXPECT_TRUE(vm->isInsertionAtMainTrimEdge(2000));
    EXPECT_FALSE(vm->isInsertionAtMainTrimEdge(2500));
}

TEST_F(GestureTest, AiTaskBadgesAndRetries)
{
    open([](ProjectBuilder& b) { b.main({ 2 * kSecond, 2 * kSecond }); });
    {
        LogCapture log;
        vm->retryAiTaskForSlice(QStringLiteral("m0"));
        EXPECT_TRUE(log.contains("no AI task to retry for slice m0")) << "unbound: log and nothing else";
    }
    EXPECT_EQ(vm->aiTaskStateForSlice("m0"), TimelineViewModel::AiSliceNone);

    AiTasksDouble service;
    service.tasks.insert("m0", { { "id", "t0" }, { "kind", 0 }, { "state", 5 }, { "retryAllowed", true } });
    service.tasks.insert("m1", { { "id", "t1" }, { "kind", 2 }, { "state", 5 }, { "retryAllowed", true } });
    vm->setAiTaskService(&service);
    QSignalSpy revision(vm.get(), &TimelineViewModel::aiTaskRevisionChanged);
    emit service.taskChanged();
    EXPECT_EQ(revision.count(), 1);
    EXPECT_EQ(vm->aiTaskStateForSlice("m0"), TimelineViewModel::AiSliceRetryable);
    service.tasks["m0"]["retryAllowed"] = false;
    EXPECT_EQ(vm->aiTaskStateForSlice("m0"), TimelineViewModel::AiSliceNone);
    service.tasks["m0"]["state"] = 2;
    EXPECT_EQ(vm->aiTaskStateForSlice("m0"), TimelineViewModel::AiSliceGenerating);
    vm->retryAiTaskForSlice("m0");
    vm->retryAiTaskForSlice("m1");
    EXPECT_EQ(service.retried, QStringList { "t0" }) << "only AI transitions are retried from the timeline";
    EXPECT_EQ(vm->generatingClipIds().size(), 2) << "without duplicates";

    vm->setAiTaskService(nullptr);
    emit service.taskChanged();
    EXPECT_EQ(revision.count(), 1) << "unbinding drops the connection";
}

} // namespace
} // namespace kx::test

#include "ViewModelGestureTest.moc"
