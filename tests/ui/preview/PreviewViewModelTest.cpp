// The preview view model: the letterboxed canvas mapping, the repaint requests made from the
// session's signals and the selection change detection that drives the selection frame.
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "project/model/SubtitleItem.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "ui/preview/viewmodel/PreviewViewModel.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace kx::test {
namespace {

constexpr double kEps = 1e-9;

void expectPoint(const QPointF& p, double x, double y)
{
    EXPECT_NEAR(p.x(), x, kEps);
    EXPECT_NEAR(p.y(), y, kEps);
}

void expectRect(const QRectF& r, double x, double y, double w, double h)
{
    EXPECT_NEAR(r.x(), x, kEps);
    EXPECT_NEAR(r.y(), y, kEps);
    EXPECT_NEAR(r.width(), w, kEps);
    EXPECT_NEAR(r.height(), h, kEps);
}

TEST(PreviewViewModelGeometry, WithoutASessionTheDefaultCanvasIsFittedAndMapped)
{
    PreviewViewModel vm(nullptr);
    EXPECT_EQ(vm.canvasSize(), QSize(1920, 1080));
    EXPECT_FALSE(vm.previewSelectionFrameVisible());

    // Not yet published: every mapping gives its fallback.
    expectPoint(vm.previewPxToCanvasNorm({ 10, 10 }), 0.5, 0.5);
    expectPoint(vm.canvasNormToPreviewPx({ 1, 1 }), 0, 0);
    EXPECT_EQ(vm.canvasRectPxToPreviewPx({ 1, 2, 3, 4 }), QRectF(0, 0, 0, 0));

    vm.setPreviewItemSize({ 800, 600 });
    expectRect(vm.fittedCanvasRect(), 0, 75, 800, 450);
    expectPoint(vm.previewPxToCanvasNorm({ 400, 300 }), 0.5, 0.5);
    expectPoint(vm.previewPxToCanvasNorm({ 0, 0 }), 0.0, -75.0 / 450.0); // not clamped
    expectPoint(vm.canvasNormToPreviewPx({ 1, 1 }), 800, 525);

    // The rectangle is rounded (halves away from zero) before it is mapped.
    const double s = 800.0 / 1920.0;
    expectRect(vm.canvasRectPxToPreviewPx({ 10.5, 20.4, 100.5, 50.5 }), 11 * s, 20 * s + 75, 101 * s, 51 * s);

    vm.setPreviewItemSize({ 0, 600 });
    expectPoint(vm.previewPxToCanvasNorm({ 400, 300 }), 0.5, 0.5);
    expectPoint(vm.canvasNormToPreviewPx({ 0.5, 0.5 }), 0, 0);
    EXPECT_EQ(vm.canvasRectPxToPreviewPx({ 1, 2, 3, 4 }), QRectF(0, 0, 0, 0));

    // A null session makes no connection and captures an empty selection.
    EXPECT_TRUE(sameSelection(vm.captureSelection(), SelectionSnapshot {}));
}

TEST(PreviewViewModelGeometry, SettingTheSameItemSizeTwiceEmitsOnce)
{
    PreviewViewModel vm(nullptr);
    QSignalSpy size(&vm, &PreviewViewModel::previewItemSizeChanged);
    QSignalSpy selection(&vm, &PreviewViewModel::selectedOverlayRectPxChanged);
    vm.setPreviewItemSize({ 640, 480 });
    vm.setPreviewItemSize({ 640, 480 });
    EXPECT_EQ(size.count(), 1);
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(vm.previewItemSize(), QSize(640, 480));
}

TEST(PreviewViewModelGeometry, SelectionSnapshotsCompareRectanglesFuzzily)
{
    SelectionSnapshot a;
    a.overlayRectPx = { 10, 20, 30, 40 };
    SelectionSnapshot b = a;
    b.overlayRectPx = { 10 + 1e-13, 20, 30, 40 };
    EXPECT_TRUE(sameSelection(a, b));
    b.overlayRectPx = { 10.001, 20, 30, 40 };
    EXPECT_FALSE(sameSelection(a, b));
    b = a;
    b.rotationDeg = 1e-9;
    EXPECT_FALSE(sameSelection(a, b));
    b = a;
    b.frameVisible = true;
    EXPECT_FALSE(sameSelection(a, b));
}

TEST(PreviewViewModelGeometry, TextHashIsFnv1a)
{
    EXPECT_EQ(fnv1a64(""), 14695981039346656037ull);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
}

class PreviewViewModelSessionTest : public ::testing::Test {
protected:
    TempDir dir { "kx-preview-vm" };
    std::unique_ptr<EditorSession> session = std::make_unique<EditorSession>(nullptr);

    void open()
    {
        ASSERT_TRUE(createOpenProject(*session->project(), dir.path()));
        ProjectBuilder b(*session->project());
        b.main({ 5'000'000 }).text("t0", 0, 2'000'000).text("t1", 0, 2'000'000);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(PreviewViewModelSessionTest, CanvasFollowsTheProjectAndEqualAspectsFillTheItem)
{
    PreviewViewModel vm(session.get());
    EXPECT_EQ(vm.canvasSize(), QSize(1920, 1080)); // no project yet
    open();
    QSignalSpy canvas(&vm, &PreviewViewModel::canvasSizeChanged);
    session->setProjectCanvasSize(1200, 1600);
    EXPECT_GE(canvas.count(), 1);
    EXPECT_EQ(vm.canvasSize(), QSize(1200, 1600));
    vm.setPreviewItemSize({ 600, 800 });
    expectRect(vm.fittedCanvasRect(), 0, 0, 600, 800);
}

TEST_F(PreviewViewModelSessionTest, PlayheadTicksRepaintButAnnounceOnlyChangedSelections)
{
    open();
    PreviewViewModel vm(session.get());
    session->setSelectedClipId("m0");
    ASSERT_EQ(vm.selectedClipId(), QStringLiteral("m0"));
    EXPECT_EQ(vm.lastSelection().clipId, QStringLiteral("m0"));

    QSignalSpy frames(&vm, &PreviewViewModel::frameAvailable);
    QSignalSpy selection(&vm, &PreviewViewModel::selectedOverlayRectPxChanged);
    emit session->playheadMsChanged();
    EXPECT_EQ(frames.count(), 1);
    EXPECT_EQ(selection.count(), 0); // a still selection

    // A selection that changed behind the model's back is announced on the next tick.
    session->blockSignals(true);
    session->setSelectedClipId("m1");
    session->blockSignals(false);
    emit session->playheadMsChanged();
    EXPECT_EQ(frames.count(), 2);
    EXPECT_EQ(selection.count(), 1);
    emit session->playheadMsChanged();
    EXPECT_EQ(selection.count(), 1);
}

TEST_F(PreviewViewModelSessionTest, EditingTheSelectedTextIsDebouncedOtherChangesAreImmediate)
{
    open();
    PreviewViewModel vm(session.get());
    session->setSelectedClipId("t0");
    QSignalSpy selection(&vm, &PreviewViewModel::selectedOverlayRectPxChanged);
    QSignalSpy frames(&vm, &PreviewViewModel::frameAvailable);

    // First sight of the item: announced at once, hash remembered.
    emit session->subtitlesChanged();
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(frames.count(), 1);

    // Its text changes: announced only once the edits stop.
    session->findSubtitleItem("t0")->content = "hello";
    emit session->subtitlesChanged();
    session->findSubtitleItem("t0")->content = "hello!";
    emit session->subtitlesChanged();
    EXPECT_EQ(selection.count(), 1);
    EXPECT_TRUE(selection.wait(1000));
    EXPECT_EQ(selection.count(), 2);

    // Another item's text changing leaves the selected hash equal: immediate.
    session->findSubtitleItem("t1")->content = "other";
    emit session->subtitlesChanged();
    EXPECT_EQ(selection.count(), 3);

    // Selecting another text item: immediate.
    session->setSelectedClipId("t1");
    const int before = selection.count();
    emit session->subtitlesChanged();
    EXPECT_EQ(selection.count(), before + 1);
}

TEST_F(PreviewViewModelSessionTest, FontChangesMoveTheGenerationAndNotify)
{
    PreviewViewModel vm(session.get());
    QSignalSpy fonts(&vm, &PreviewViewModel::textFontsInvalidated);
    vm.onFontLibraryChanged();
    vm.onFontLibraryChanged();
    EXPECT_EQ(vm.fontGeneration(), 2u);
    EXPECT_EQ(fonts.count(), 2);
}

} // namespace
} // namespace kx::test
