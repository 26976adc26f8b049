// What the preview item shows: the canvas letterboxed in the item, the main-track video at its
// colour, mirrored, with an overlay placed by its transform, and the frame backgrounds.
#include "PreviewItemHarness.h"

#include "render/compositor/CanvasBackgroundHelpers.h"
#include "support/LogCapture.h"

namespace kx::test {
namespace {

const Rgb kBlue { 0x30, 0x80, 0xc0 };
const Rgb kRed { 0xd0, 0x30, 0x30 };
const Rgb kGreen { 0x30, 0xc0, 0x50 };
const Rgb kLetterbox { 28, 30, 33 };

// 640 x 480 item over a 1920 x 1080 canvas: the canvas is 640 x 360 at y = 60.
constexpr int kCanvasTop = 60;
constexpr int kCanvasBottom = 420;
constexpr double kViewScale = 640.0 / 1920.0;

TEST_F(PreviewItemTest, TheCanvasIsFittedCentredAndBandedInTheLetterboxColour)
{
    const auto clip = colourClip("0x3080c0");
    openProject([&](ProjectBuilder& b) { b.mainSlice(clipSlice("m0", clip, 0, 2 * kSecond)); });
    showItem();
    const QImage img = grabUntil([](const QImage& i) { return near(pixel(i, 320, 240), kBlue, 3); });
    ASSERT_EQ(img.size(), QSize(640, 480));
    EXPECT_TRUE(near(pixel(img, 320, 240), kBlue, 3)) << str(pixel(img, 320, 240));
    for (const int y : { 0, 30, kCanvasTop - 2, kCanvasBottom + 1, 479 })
        for (const int x : { 0, 320, 639 })
            EXPECT_TRUE(near(pixel(img, x, y), kLetterbox, 1)) << x << "," << y << " " << str(pixel(img, x, y));
    for (const int y : { kCanvasTop + 1, 240, kCanvasBottom - 2 })
        for (const int x : { 1, 320, 638 })
            EXPECT_TRUE(near(pixel(img, x, y), kBlue, 3)) << x << "," << y << " " << str(pixel(img, x, y));

    // Another letterbox colour repaints the bands.
    item->setLetterboxColor(QColor(200, 10, 10));
    const QImage red = grabUntil([](const QImage& i) { return near(pixel(i, 5, 5), { 200, 10, 10 }, 1); });
    EXPECT_TRUE(near(pixel(red, 5, 5), { 200, 10, 10 }, 1)) << str(pixel(red, 5, 5));
    EXPECT_TRUE(near(pixel(red, 320, 240), kBlue, 3));
}

TEST_F(PreviewItemTest, AMirroredTwoColourClipSwapsItsHalves)
{
    const auto clip = colourClip("0xd03030", "0x3080c0");
    openProject([&](ProjectBuilder& b) {
        VideoSlice s = clipSlice("m0", clip, 0, 2 * kSecond);
        s.isMirror = true;
        b.mainSlice(s);
    });
    showItem();
    // Cover mode fills the canvas; the clip's left (red) half is drawn on the right.
    // Saturated red loses a few steps in 8-bit limited-range YUV.
    const QImage img = grabUntil([](const QImage& i) { return near(pixel(i, 480, 240), kRed, 6); });
    EXPECT_TRUE(near(pixel(img, 160, 240), kBlue, 3)) << str(pixel(img, 160, 240));
    EXPECT_TRUE(near(pixel(img, 480, 240), kRed, 6)) << str(pixel(img, 480, 240));
}

TEST_F(PreviewItemTest, AnOverlayLandsWhereItsTransformPlacesIt)
{
    const auto base = colourClip("0x3080c0");
    const auto over = colourClip("0x30c050");
    openProject([&](ProjectBuilder& b) {
        b.mainSlice(clipSlice("m0", base, 0, 2 * kSecond));
        VideoSlice ov = clipSlice("ov", over, 0, 2 * kSecond);
        ov.scaleMode = 1000;
        ov.transform.pipBaseRectVersion = 2;
        ov.transform.scale = 0.5;
        ov.transform.posXNorm = 0.3;
        ov.transform.posYNorm = 0.4;
        b.page().videoTracks[1].items.push_back(ov);
    });
    showItem();
    // A 4:3 source fitted into 16:9 is 1440 x 1080; half of it is 720 x 540, centred at
    // (0.3 x 1920, 0.4 x 1080) = (576, 432): the rectangle (216, 162, 720, 540) on the canvas.
    const double x0 = 216 * kViewScale;
    const double y0 = 162 * kViewScale + kCanvasTop;
    const double x1 = (216 + 720) * kViewScale;
    const double y1 = (162 + 540) * kViewScale + kCanvasTop;
    const int cx = static_cast<int>((x0 + x1) / 2);
    const int cy = static_cast<int>((y0 + y1) / 2);
    const QImage img = grabUntil(
        [&](const QImage& i) { return near(pixel(i, cx, cy), kGreen, 3) && near(pixel(i, 600, 400), kBlue, 3); });
    constexpr int kEdge = 2;
    struct Probe {
        int x, y;
        bool inside;
    };
    const Probe probes[] = {
        { cx, cy, true },
        { static_cast<int>(x0) + kEdge, static_cast<int>(y0) + kEdge, true },
        { static_cast<int>(x1) - kEdge - 1, static_cast<int>(y1) - kEdge - 1, true },
        { static_cast<int>(x0) - kEdge - 1, cy, false },
        { static_cast<int>(x1) + kEdge, cy, false },
        { cx, static_cast<int>(y0) - kEdge - 1, false },
        { cx, static_cast<int>(y1) + kEdge, false },
        { 600, 400, false },
    };
    for (const Probe& p : probes) {
        const Rgb want = p.inside ? kGreen : kBlue;
        EXPECT_TRUE(near(pixel(img, p.x, p.y), want, 3))
            << p.x << "," << p.y << " inside=" << p.inside << " " << str(pixel(img, p.x, p.y));
    }
}

// A half-size main clip leaves the frame background around it.
VideoSlice halfSizeOn(const std::filesystem::path& clip, const BackgroundModel& bg)
{
    VideoSlice s = clipSlice("m0", clip, 0, 2 * kSecond);
    s.transform.scale = 0.5;
    s.backgroundModel = bg;
    return s;
}

TEST_F(PreviewItemTest, SolidGradientAndBlurredBackgroundsFillTheCanvasAroundTheClip)
{
    const auto clip = colourClip("0x3080c0");
    struct Case {
        const char* name;
        BackgroundModel bg;
        std::function<Rgb(int y)> expected; // at canvas-view row y of a corner column
    };
    BackgroundModel solid;
    solid.type = 0;
    solid.color = static_cast<std::int32_t>(0xFFD03030u);
    BackgroundModel gradient;
    gradient.type = 1;
    gradient.gradientId = "g05";
    BackgroundModel blurred;
    blurred.type = 2;
    blurred.blurRadius = 40;

    std::vector<std::uint8_t> ramp;
    std::int32_t rampW = 0;
    std::int32_t rampH = 0;
    ASSERT_TRUE(rasterizeBackgroundGradient("g05", ramp, rampW, rampH));
    const auto gradientAt = [&](int y) {
        const double v = (y - kCanvasTop + 0.5) / (kCanvasBottom - kCanvasTop);
        const int row = std::clamp(static_cast<int>(v * rampH), 0, rampH - 1);
        const std::uint8_t* p = &ramp[static_cast<std::size_t>(row) * rampW * 4];
        return Rgb { p[0], p[1], p[2] };
    };
    const Case cases[] = {
        { "solid", solid, [](int) { return kRed; } }, { "gradient", gradient, gradientAt },
        { "blurred", blurred, [](int) { return kBlue; } }, // a solid picture blurs to itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        TempDir caseDir { "kx-preview-bg" };
        ASSERT_TRUE(createOpenProject(*session->project(), caseDir.path()));
        ProjectBuilder b(*session->project());
        b.mainSlice(halfSizeOn(clip, c.bg));
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        spin();
        showItem();
        const int top = kCanvasTop + 10;
        const int bottom = kCanvasBottom - 10;
        const QImage img = grabUntil([&](const QImage& i) {
            return near(pixel(i, 320, 240), kBlue, 3) && near(pixel(i, 10, top), c.expected(top), 6);
        });
        EXPECT_TRUE(near(pixel(img, 320, 240), kBlue, 3)) << str(pixel(img, 320, 240));
        for (const int y : { top, 240, bottom })
            for (const int x : { 10, 630 })
                EXPECT_TRUE(near(pixel(img, x, y), c.expected(y), 6))
                    << x << "," << y << " " << str(pixel(img, x, y)) << " want " << str(c.expected(y));
        window.reset();
    }
}

TEST_F(PreviewItemTest, WithoutAProjectOrWithAnUnreadableSourceTheCanvasIsBlack)
{
    showItem();
    QImage img = grab();
    EXPECT_TRUE(near(pixel(img, 320, 240), { 0, 0, 0 }, 1)) << str(pixel(img, 320, 240));
    EXPECT_TRUE(near(pixel(img, 320, 10), kLetterbox, 1));
    window.reset();

    LogCapture log;
    const std::filesystem::path missing = dir / "gone.mp4";
    openProject([&](ProjectBuilder& b) { b.mainSlice(clipSlice("m0", missing, 0, 2 * kSecond)); });
    showItem();
    for (int i = 0; i < 4; ++i)
        img = grab();
    EXPECT_TRUE(near(pixel(img, 320, 240), { 0, 0, 0 }, 1)) << str(pixel(img, 320, 240));
    EXPECT_EQ(log.count("no decoded frame yet for base path"), 1);
}

TEST_F(PreviewItemTest, AZeroSizeItemDrawsNothingAndRecoversWhenSized)
{
    const auto clip = colourClip("0x3080c0");
    openProject([&](ProjectBuilder& b) { b.mainSlice(clipSlice("m0", clip, 0, 2 * kSecond)); });
    showItem(0, 0);
    settle();
    window->resize(640, 480);
    item->setSize(QSizeF(640, 480));
    const QImage img = grabUntil([](const QImage& i) { return near(pixel(i, 320, 240), kBlue, 3); });
    EXPECT_TRUE(near(pixel(img, 320, 240), kBlue, 3)) << str(pixel(img, 320, 240));
}

} // namespace
} // namespace kx::test

int main(int argc, char** argv)
{
    return kx::test::runPreviewTests(argc, argv);
}
