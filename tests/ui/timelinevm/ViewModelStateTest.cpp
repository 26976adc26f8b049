// The view model's state over a real session: persisted view settings, the defaults without a
// session, the change tokens, tracks with their cached list models, the expanded track, zoom and
// the timeline height.
#include "ViewModelFixture.h"

#include "session/ClipEditController.h"
#include "ui/timeline/models/ClipListModel.h"
#include "ui/timeline/models/SubtitleListModel.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace kx::test {
namespace {

TEST_F(ViewModelTest, PersistedSettingsAreReadBackByANewViewModel)
{
    open([](ProjectBuilder& b) { b.main({ 4 * kSecond }); });
    QSignalSpy top(vm.get(), &TimelineViewModel::mainTrackOnTopChanged);
    QSignalSpy height(vm.get(), &TimelineViewModel::overlayTrackHeightChanged);
    vm->setMainTrackOnTop(false);
    EXPECT_EQ(top.count(), 0) << "unchanged value";
    vm->setMainTrackOnTop(true);
    vm->setMainTrackPro(true);
    vm->setAutoRippleEnabled(true);
    vm->setHoverPreviewEnabled(false);
    vm->setOverlayTrackHeight(QStringLiteral("xlarge"));
    vm->setOverlayTrackHeight(QStringLiteral("tiny"));
    EXPECT_EQ(top.count(), 1);
    EXPECT_EQ(height.count(), 1) << "an id outside the list is ignored";
    EXPECT_EQ(vm->cardPitch(), 61);
    vm->commitTimelineHeight(300, 600, 40);
    EXPECT_DOUBLE_EQ(vm->timelineHeightRatio(), 0.5);
    EXPECT_FALSE(vm->timelineCollapsed());
    vm->commitTimelineHeight(40.5, 600, 40);
    EXPECT_TRUE(vm->timelineCollapsed()) << "the flag survives the ratio's change signal";

    // A new program run: preferences from disk, a new session and view model.
    vm.reset();
    session.reset();
    prefs = std::make_unique<AppPreferences>(prefsDir.path());
    session = std::make_unique<EditorSession>(prefs.get());
    TimelineViewModel again(session.get());
    EXPECT_TRUE(again.mainTrackOnTop());
    EXPECT_TRUE(again.mainTrackPro());
    EXPECT_TRUE(again.autoRippleEnabled());
    EXPECT_FALSE(again.hoverPreviewEnabled());
    EXPECT_EQ(again.overlayTrackHeight(), "xlarge");
    EXPECT_EQ(again.pipRowHeight(), 60);
    EXPECT_NEAR(again.timelineHeightRatio(), 40.5 / 600, 1e-9);
    EXPECT_TRUE(again.timelineCollapsed());
}

TEST(ViewModelWithoutSession, DefaultsAndNoOps)
{
    TimelineViewModel vm(nullptr);
    EXPECT_TRUE(vm.hoverPreviewEnabled());
    EXPECT_TRUE(vm.subTrackExtensionEnabled());
    EXPECT_FALSE(vm.autoRippleEnabled());
    EXPECT_FALSE(vm.mainTrackOnTop());
    EXPECT_FALSE(vm.mainTrackPro());
    EXPECT_EQ(vm.overlayTrackHeight(), "large");
    EXPECT_EQ(vm.trailingFreeMs(), 0);
    EXPECT_DOUBLE_EQ(vm.timelineHeightRatio(), 0.0);
    EXPECT_EQ(vm.videoTrackCount(), 0);
    EXPECT_EQ(vm.addVideoTrack(), QString());
    EXPECT_EQ(vm.clipModelForVideoTrack(0), nullptr);
    EXPECT_EQ(vm.laneCountFor(QStringLiteral("x")), 1);
    EXPECT_EQ(vm.previewDropFit("t", "d", -5, 100, 0).value("startMs").toDouble(), -5.0);
    vm.scrubTo(100);
    vm.beginScrub();
    vm.selectClipAt(QStringLiteral("x"), 5);
    vm.splitClip();
    EXPECT_EQ(vm.aiTaskStateForSlice(QStringLiteral("x")), TimelineViewModel::AiSliceNone);
    EXPECT_TRUE(vm.generatingClipIds().isEmpty());
    vm.commitTimelineHeight(40, 600, 40);
    EXPECT_TRUE(vm.timelineCollapsed()) << "the view state still follows";
}

TEST_F(ViewModelTest, ProjectChangeBumpsEveryTokenAndQueuesOneRefresh)
{
    open([](ProjectBuilder& b) { b.main({ 4 * kSecond }); });
    QSignalSpy ai(vm.get(), &TimelineViewModel::aiTaskRevisionChanged);
    QSignalSpy video(vm.get(), &TimelineViewModel::videoTracksChanged);
    QSignalSpy photo(vm.get(), &TimelineViewModel::photoTracksChanged);
    QSignalSpy audio(vm.get(), &TimelineViewModel::audioTracksChanged);
    QSignalSpy subtitle(vm.get(), &TimelineViewModel::subtitleTracksChanged);
    QSignalSpy lead(vm.get(), &TimelineViewModel::mainTrackLeadingOffsetMsChanged);
    const int order = vm->mainLaneOrderRevision();
    const quint64 range = vm->clipRangeRevision();
    emit session->projectChanged();
    EXPECT_EQ(ai.count(), 1);
    EXPECT_EQ(video.count(), 1);
    EXPECT_EQ(photo.count(), 1);
    EXPECT_EQ(audio.count(), 1);
    EXPECT_EQ(subtitle.count(), 1);
    EXPECT_EQ(lead.count(), 1);
    EXPECT_EQ(vm->mainLaneOrderRevision(), order + 1);
    EXPECT_EQ(vm->clipRangeRevision(), range + 1);

    // Ten model signals within one turn of the event loop: one refresh, which selects the slice
    // under the playhead once.
    QSignalSpy selected(session.get(), &EditorSession::selectedClipIdChanged);
    session->setSelectedClipIdFromUserClick(QString());
    selected.clear();
    for (int i = 0; i < 10; ++i)
        emit session->clipChanged(session->currentPageId(), 0, 0, QStringLiteral("main"));
    EXPECT_EQ(selected.count(), 0) << "nothing runs before the event loop turns";
    spin();
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(session->selectedClipId(), "m0");
}

TEST_F(ViewModelTest, TracksAndCachedListModels)
{
    open([](ProjectBuilder& b) {
        b.main({ 4 * kSecond });
        b.text("t1", 0, kSecond);
        b.music("mu", 0, kSecond);
    });
    EXPECT_EQ(vm->videoTrackCount(), 2);
    EXPECT_EQ(vm->photoTrackCount(), 1);
    EXPECT_EQ(vm->audioTrackCount(), 1);
    EXPECT_EQ(vm->subtitleTrackCount(), 1);
    EXPECT_EQ(vm->videoTrackUuidAt(1), "ov1");
    EXPECT_EQ(vm->photoTrackUuidAt(0), "ov1");
    EXPECT_EQ(vm->videoTrackUuidAt(-1), QString());
    EXPECT_EQ(vm->audioTrackUuidAt(5), QString());
    QObject* mainModel = vm->clipModelForVideoTrack(0);
    ASSERT_NE(mainModel, nullptr);
    EXPECT_EQ(vm->clipModelForVideoTrack(0), mainModel) << "cached";
    EXPECT_EQ(vm->clipModelForVideoTrack(99), mainModel) << "out of range: the first track's model";
    EXPECT_NE(vm->clipModelForVideoTrack(1), mainModel);
    EXPECT_EQ(mainModel->parent(), vm.get());
    EXPECT_EQ(static_cast<ClipListModel*>(mainModel)->rowCount(), 1);
    EXPECT_EQ(vm->subtitleTrackIndexForClip(QStringLiteral("t1")), 0);
    EXPECT_EQ(vm->subtitleTrackIndexForClip(QStringLiteral("nope")), -1);

    // Removing the expanded text track folds it and forgets only its model.
    const QString second = vm->addSubtitleTrack();
    ASSERT_FALSE(second.isEmpty());
    spin();
    EXPECT_EQ(vm->subtitleTrackCount(), 2);
    QObject* firstText = vm->subtitleModelForTrack(0);
    QPointer<QObject> secondText = vm->subtitleModelForTrack(1);
    vm->setExpandedTrack(second);
    QSignalSpy expanded(vm.get(), &TimelineViewModel::trackExpandedChanged);
    QSignalSpy expandedUuid(vm.get(), &TimelineViewModel::expandedTrackUuidChanged);
    EXPECT_TRUE(vm->removeSubtitleTrack(second));
    ASSERT_EQ(expanded.count(), 1);
    EXPECT_EQ(expanded.at(0).at(0).toString(), second);
    EXPECT_EQ(expandedUuid.count(), 1);
    EXPECT_TRUE(vm->expandedTrackUuid().isEmpty());
    spin();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(secondText.isNull()) << "deleted by the event loop";
    EXPECT_EQ(vm->subtitleModelForTrack(0), firstText);
    EXPECT_FALSE(vm->removeSubtitleTrack(QStringLiteral("unknown")));
}

TEST_F(ViewModelTest, ExpandedTrackFollowsCanvasSelectionAndLanes)
{
    open([](ProjectBuilder& b) {
        b.main({ 4 * kSecond });
        b.overlay("o1", 0, kSecond).overlay("o2", 0, 2 * kSecond);
        b.text("t1", 0, kSecond);
        b.music("mu", 0, kSecond);
        b.page().audioTracks[0].items[0].laneIndex = 3;
    });
    QSignalSpy expanded(vm.get(), &TimelineViewModel::trackExpandedChanged);
    QSignalSpy visible(vm.get(), &TimelineViewModel::ensureClipVisible);
    vm->setExpandedTrack(QStringLiteral("s1"));
    vm->setExpandedTrack(QStringLiteral("ov1"));
    vm->setExpandedTrack(QStringLiteral("ov1"));
    ASSERT_EQ(expanded.count(), 3);
    EXPECT_EQ(expanded.at(1).at(0).toString(), "s1");
    EXPECT_EQ(expanded.at(2).at(0).toString(), "ov1");
    EXPECT_EQ(vm->expandedGroup(), "pip");
    EXPECT_TRUE(vm->anyTextOrPipExpanded());

    // A canvas selection of a main-track slice folds the expanded track.
    vm->setExpandedTrack(QStringLiteral("s1"));
    expanded.clear();
    emit session->previewClipSelected(QStringLiteral("m0"));
    ASSERT_EQ(expanded.count(), 1);
    EXPECT_EQ(expanded.at(0).at(0).toString(), "s1");
    EXPECT_EQ(visible.count(), 0);
    emit session->previewClipSelected(QStringLiteral("o2"));
    EXPECT_EQ(vm->expandedTrackUuid(), "ov1");
    EXPECT_EQ(visible.count(), 1);

    // An expanded audio track is not "text or pip", but the fold-all folds it.
    vm->setExpandedTrack(QStringLiteral("a1"));
    EXPECT_EQ(vm->expandedGroup(), "audio");
    EXPECT_FALSE(vm->anyTextOrPipExpanded());
    vm->toggleAllTextAndPipExpanded();
    EXPECT_TRUE(vm->expandedTrackUuid().isEmpty());
    vm->toggleAllTextAndPipExpanded();
    EXPECT_TRUE(vm->expandedTrackUuid().isEmpty()) << "it never expands";

    // Stored lanes count, packed lanes pack; the dragged item's own lane is not counted.
    EXPECT_EQ(vm->laneCountFor(QStringLiteral("a1")), 4);
    EXPECT_EQ(vm->laneCountFor(QStringLiteral("ov1")), 1);
    EXPECT_EQ(vm->concurrentCountAt(QStringLiteral("ov1"), QString(), 500, 100), 2);
    EXPECT_EQ(vm->concurrentCountAt(QStringLiteral("ov1"), QStringLiteral("o2"), 1500, 100), 1);
    EXPECT_EQ(vm->concurrentCountAt(QStringLiteral("ov1"), QString(), 500, 0), 1);

    // A range bump drops the cached layouts.
    const auto* before = vm->laneLayoutFor(QStringLiteral("ov1"));
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->layout.laneCount, 2);
    page().videoTracks[1].items[1].startTimeUs = 5 * kSecond;
    emit session->clipChanged(session->currentPageId(), 1, 0, QStringLiteral("ov1"));
    EXPECT_EQ(vm->laneLayoutFor(QStringLiteral("ov1"))->layout.laneCount, 1);
}

TEST_F(ViewModelTest, ZoomClampsAnimatesAndKeepsTheAnchor)
{
    open([](ProjectBuilder& b) { b.main({ 60 * kSecond }); });
    QSignalSpy scale(vm.get(), &TimelineViewModel::scaleChanged);
    QSignalSpy zooming(vm.get(), &TimelineViewModel::zoomingChanged);
    bool settlingInside = false;
    QObject::connect(
        vm.get(), &TimelineViewModel::scaleChanged, vm.get(), [&] { settlingInside = vm->isScaleSettling(); });
    vm->setPxPerMs(100);
    EXPECT_DOUBLE_EQ(vm->pxPerMs(), 50.0);
    EXPECT_TRUE(settlingInside);
    EXPECT_FALSE(vm->isScaleSettling());
    EXPECT_TRUE(vm->zooming());
    vm->setPxPerMs(50);
    EXPECT_EQ(scale.count(), 1) << "the same value emits nothing";
    vm->setPxPerMs(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(vm->pxPerMs(), 50.0);
    spin();
    EXPECT_FALSE(vm->zooming()) << "raised for one turn of the event loop";
    EXPECT_EQ(zooming.count(), 2);
    emit session->projectDurationMsChanged();
    EXPECT_FALSE(settlingInside) << "a duration change is not a zoom";
    vm->setPxPerMs(0);
    EXPECT_DOUBLE_EQ(vm->pxPerMs(), kTimelineMinPxPerMs);

    vm->animateToPxPerMs(0.5, 0);
    EXPECT_DOUBLE_EQ(vm->pxPerMs(), 0.5) << "no duration: at once";
    vm->animateToPxPerMs(0.1, 60);
    EXPECT_TRUE(vm->zooming());
    EXPECT_DOUBLE_EQ(vm->pxPerMs(), 0.5);
    EXPECT_TRUE(waitUntil([&] { return !vm->zooming(); }));
    EXPECT_DOUBLE_EQ(vm->pxPerMs(), 0.1);

    // The time under the anchor stays under it.
    vm->setViewportStartMs(1000);
    const qint64 under = vm->pxToMs(300);
    vm->zoom(300, 2.0);
    EXPECT_DOUBLE_EQ(vm->pxPerMs(), 0.2);
    EXPECT_NEAR(static_cast<double>(vm->pxToMs(300)), static_cast<double>(under), 1.0);
    vm->zoom(300, std::numeric_limits<double>::infinity());
    vm->zoom(300, -1);
    EXPECT_DOUBLE_EQ(vm->pxPerMs(), 0.2);
}

TEST_F(ViewModelTest, ViewportSettersAndTheCullingWindow)
{
    open([](ProjectBuilder& b) { b.main({ 60 * kSecond }); });
    vm->setViewportWidthPx(800);
    vm->setViewportContentX(100);
    QSignalSpy viewport(vm.get(), &TimelineViewModel::viewportChanged);
    QSignalSpy culling(vm.get(), &TimelineViewModel::cullingWindowChanged);
    vm->setViewportContentX(100.4);
    EXPECT_EQ(viewport.count(), 0);
    vm->setViewportContentX(100.5);
    EXPECT_EQ(viewport.count(), 1);
    for (double x = 101; x < 200; x += 1)
        vm->setViewportContentX(x);
    EXPECT_EQ(culling.count(), 0) << "inside one quarter-viewport step";
    vm->setViewportContentX(200);
    EXPECT_EQ(culling.count(), 1);
    EXPECT_LE(vm->cullingStartPx(), 200 - 400);
    EXPECT_GE(vm->cullingEndPx(), 200 + 800 + 400);
    vm->setViewportContentX(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(vm->viewportContentX(), 200);
}

TEST_F(ViewModelTest, HeightToggleStoresTheCollapsedRatio)
{
    open([](ProjectBuilder& b) { b.main({ 4 * kSecond }); });
    QSignalSpy collapsed(vm.get(), &TimelineViewModel::timelineCollapsedChanged);
    EXPECT_DOUBLE_EQ(vm->toggleTimelineExpanded(800, 40, 560), 40);
    EXPECT_TRUE(vm->timelineCollapsed());
    EXPECT_DOUBLE_EQ(prefs->timelineHeightRatio(), 40.0 / 800);
    EXPECT_TRUE(prefs->timelineCollapsed());
    EXPECT_DOUBLE_EQ(vm->snapTimelineHeight(53, 40, 560), 40) << "14 px while collapsed";
    EXPECT_DOUBLE_EQ(vm->toggleTimelineExpanded(800, 40, 560), 560);
    EXPECT_FALSE(vm->timelineCollapsed());
    EXPECT_EQ(collapsed.count(), 2);
    vm->previewTimelineHeight(41, 40);
    EXPECT_TRUE(vm->timelineCollapsed());
    EXPECT_FALSE(prefs->timelineCollapsed()) << "a preview stores nothing";
    vm->restoreTimelineCollapsed(false);
    EXPECT_FALSE(vm->timelineCollapsed());
    const QVariantList heights = vm->allocateSections(300,
        { QVariantMap { { "visible", true }, { "weight", 2 }, { "demand", 400 }, { "floor", 40 } },
            QVariantMap { { "visible", true }, { "weight", 1 }, { "demand", 50 }, { "floor", 22 } },
            QVariantMap { { "visible", true }, { "weight", 1 }, { "demand", 100 }, { "floor", 22 } } });
    EXPECT_EQ(heights, (QVariantList { 175.0, 50.0, 75.0 }));
}

} // namespace
} // namespace kx::test
