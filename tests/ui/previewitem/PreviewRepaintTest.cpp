// Repaint requests of the preview item and the renderer's frame telemetry: one update per view
// model signal, none while frozen under a foreign preview, and one summary every 120 frames.
#include "PreviewItemHarness.h"

#include "support/LogCapture.h"

namespace kx::test {
namespace {

TEST_F(PreviewItemTest, EachViewModelSignalAsksForOneFrame)
{
    PreviewFboItem fbo;
    QSignalSpy vmChanged(&fbo, &PreviewFboItem::vmChanged);
    fbo.setVm(vm.get());
    fbo.setVm(vm.get());
    EXPECT_EQ(vmChanged.count(), 1);

    const auto before = fbo.repaintRequests();
    emit vm->frameAvailable();
    EXPECT_EQ(fbo.repaintRequests(), before + 1);
    emit vm->canvasSizeChanged();
    emit vm->textFontsInvalidated();
    EXPECT_EQ(fbo.repaintRequests(), before + 3);

    // The same letterbox colour changes nothing; a new one repaints once.
    QSignalSpy colour(&fbo, &PreviewFboItem::letterboxColorChanged);
    fbo.setLetterboxColor(QColor(28, 30, 33));
    EXPECT_EQ(colour.count(), 0);
    EXPECT_EQ(fbo.repaintRequests(), before + 3);
    fbo.setLetterboxColor(QColor(1, 2, 3));
    EXPECT_EQ(colour.count(), 1);
    EXPECT_EQ(fbo.repaintRequests(), before + 4);

    // A replaced view model no longer repaints the item.
    PreviewViewModel other(session.get());
    fbo.setVm(&other);
    const auto afterSwap = fbo.repaintRequests();
    emit vm->frameAvailable();
    EXPECT_EQ(fbo.repaintRequests(), afterSwap);
    emit other.frameAvailable();
    EXPECT_EQ(fbo.repaintRequests(), afterSwap + 1);
}

TEST_F(PreviewItemTest, AFrozenItemIgnoresFramesWhileAForeignPreviewPlays)
{
    PreviewFboItem fbo;
    fbo.setVm(vm.get());
    QSignalSpy freeze(&fbo, &PreviewFboItem::freezeDuringForeignPreviewChanged);
    auto count = fbo.repaintRequests();
    fbo.setFreezeDuringForeignPreview(true);
    fbo.setFreezeDuringForeignPreview(true);
    EXPECT_EQ(freeze.count(), 1);
    EXPECT_EQ(fbo.repaintRequests(), count) << "changing the flag does not repaint";

    // Starting the foreign preview itself announces a new frame source: ignored while frozen.
    session->startAlternatePlayback("/media/other.mp4", 0, 5 * kSecond);
    emit vm->frameAvailable();
    EXPECT_EQ(fbo.repaintRequests(), count);
    emit vm->canvasSizeChanged();
    EXPECT_EQ(fbo.repaintRequests(), count + 1) << "canvas changes still repaint";

    count = fbo.repaintRequests();
    fbo.setFreezeDuringForeignPreview(false);
    emit vm->frameAvailable();
    EXPECT_EQ(fbo.repaintRequests(), count + 1);

    fbo.setFreezeDuringForeignPreview(true);
    session->stopAlternatePlayback();
    count = fbo.repaintRequests();
    emit vm->frameAvailable();
    EXPECT_EQ(fbo.repaintRequests(), count + 1);
}

TEST_F(PreviewItemTest, TheRendererAsksForAFrameAfterGlStartUpAndAfterEachResize)
{
    QSignalSpy frames(vm.get(), &PreviewViewModel::frameAvailable);
    showItem(320, 240);
    settle();
    EXPECT_GE(frames.count(), 1) << "start-up asks for a first real frame";

    frames.clear();
    settle();
    EXPECT_EQ(frames.count(), 0) << "a frame of an unchanged item asks for nothing more";

    window->resize(800, 600);
    item->setSize(QSizeF(800, 600));
    settle();
    EXPECT_GE(frames.count(), 1) << "a new framebuffer size asks for another frame";
    const QImage img = grab();
    ASSERT_EQ(img.size(), QSize(800, 600));
    // 1920 x 1080 in 800 x 600: 800 x 450 at y = 75.
    EXPECT_TRUE(near(pixel(img, 400, 70), { 28, 30, 33 }, 1)) << str(pixel(img, 400, 70));
    EXPECT_TRUE(near(pixel(img, 400, 80), { 0, 0, 0 }, 1)) << str(pixel(img, 400, 80));
}

TEST_F(PreviewItemTest, TheRendererSummarisesItsFrameTimesEvery120Frames)
{
    LogCapture log(spdlog::level::info);
    showItem(320, 240);
    QSignalSpy swapped(window.get(), &QQuickWindow::frameSwapped);
    QElapsedTimer timer;
    timer.start();
    while (log.count("[RENDER-TELEMETRY]") == 0 && timer.elapsed() < 60000) {
        item->update();
        swapped.wait(200);
    }
    ASSERT_EQ(log.count("[RENDER-TELEMETRY]"), 1);
    const std::string line = log.lines()[static_cast<std::size_t>(log.indexOf("[RENDER-TELEMETRY]"))];
    EXPECT_NE(line.find("frames=120 "), std::string::npos) << line;
    // The next window starts empty: a few more frames write no second line.
    for (int i = 0; i < 10; ++i) {
        item->update();
        swapped.wait(200);
    }
    EXPECT_EQ(log.count("[RENDER-TELEMETRY]"), 1);
}

} // namespace
} // namespace kx::test
