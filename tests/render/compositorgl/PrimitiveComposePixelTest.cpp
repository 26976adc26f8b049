// The compositor over the real drawing layer: a base clip, a picture-in-picture overlay and the
// colour wash drawn by GpuRasterPrimitive (through the thin GpuRasterBackend adapter) into an EGL
// framebuffer, checked against colours computed here from the YUV decode and premultiplied
// source-over blending.
#include "render/compositor/GpuRasterBackend.h"
#include "render/frames/ColourReference.h"

#include "core/media/VideoFrameYuv420.h"
#include "render/compositor/Compositor.h"
#include "support/RenderTestEnv.h"
#include "support/YuvFrames.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace {

using Rgba = std::array<float, 4>; // 0..255, opaque results unless told otherwise

constexpr int W = 96;
constexpr int H = 54;

Rgba decoded(std::uint8_t y, std::uint8_t u, std::uint8_t v)
{
    const kx::test::Rgb c = kx::test::decodeYuv(y / 255.f, u / 255.f, v / 255.f, false, false);
    return { c[0] * 255.f, c[1] * 255.f, c[2] * 255.f, 255.f };
}

Rgba solid(std::uint32_t rgb)
{
    return { float((rgb >> 16) & 0xFF), float((rgb >> 8) & 0xFF), float(rgb & 0xFF), 255.f };
}

// Premultiplied source-over of `src` (premultiplied bytes) scaled by `opacity` onto `dst`.
Rgba over(std::array<std::uint8_t, 4> src, float opacity, const Rgba& dst)
{
    const float a = src[3] / 255.f * opacity;
    Rgba out {};
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = src[i] * opacity + dst[i] * (1.f - a);
    out[3] = 255.f * a + dst[3] * (1.f - a);
    return out;
}

class ComposeOnPrimitive : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kx::test::pinSoftwareRendererThreads();
        kx::registerTransitionShaders();
        context = kx::test::EglContext::create(&contextError).release();
        if (!context)
            return;
        primitive = new kx::GpuRasterPrimitive;
        if (primitive->init(kx::test::shaderSourceDir(), {}) != 0) {
            delete primitive;
            primitive = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        if (primitive)
            primitive->release();
        delete primitive;
        primitive = nullptr;
        delete context;
        context = nullptr;
    }
    void SetUp() override
    {
        if (!primitive)
            GTEST_SKIP() << "no EGL context or no primitive: " << contextError;
        target = std::make_unique<kx::test::OffscreenTarget>(W, H);
        backend = std::make_unique<kx::test::GpuRasterBackend>(*primitive, *target);
    }

    int compose(const kx::LayerStack& stack)
    {
        kx::Compositor compositor;
        compositor.setBackend(backend.get());
        const int rc = compositor.compose(stack);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_TRUE(backend->unhandledDraws().empty()) << backend->unhandledDraws().front();
        return rc;
    }

    void expectPixel(int x, int y, const Rgba& want, const char* where, float tolerance = 3.f)
    {
        const std::uint32_t p = target->pixel(x, y);
        const float got[4] = { float(p >> 24), float((p >> 16) & 0xFF), float((p >> 8) & 0xFF), float(p & 0xFF) };
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], want[i], tolerance) << where << " (" << x << "," << y << ") channel " << i;
    }

    static kx::RenderLayerItem video(const kx::VideoFrameYuv420* f, int x, int y, int w, int h, int scaleMode)
    {
        kx::RenderLayerItem v;
        v.frame = f;
        v.x = x;
        v.y = y;
        v.w = w;
        v.h = h;
        v.scaleMode = scaleMode;
        return v;
    }

    static kx::test::EglContext* context;
    static kx::GpuRasterPrimitive* primitive;
    static std::string contextError;
    std::unique_ptr<kx::test::OffscreenTarget> target;
    std::unique_ptr<kx::test::GpuRasterBackend> backend;
};

kx::test::EglContext* ComposeOnPrimitive::context = nullptr;
kx::GpuRasterPrimitive* ComposeOnPrimitive::primitive = nullptr;
std::string ComposeOnPrimitive::contextError;

TEST_F(ComposeOnPrimitive, FullCanvasBaseUnderAWashWithAnUnwashedOverlay)
{
    const auto base = kx::test::solidI420Frame(32, 18, 81, 90, 240); // red-ish, the canvas's aspect
    const auto pip = kx::test::solidI420Frame(16, 16, 41, 240, 110); // blue-ish
    kx::LayerStack stack;
    stack.videos.push_back(video(&base, 0, 0, 0, 0, 1));
    stack.videos.push_back(video(&pip, 60, 10, 24, 24, 2));
    stack.overlayColor = { 0, 0, 0, 128 }; // half-transparent black
    ASSERT_EQ(compose(stack), 0);
    EXPECT_EQ(backend->draws(),
        (std::vector<std::string> { "renderFrameBlurred:copy,sm=1", "renderImageOverlay:1x1@0,0,96x54",
            "renderFrameOverlayBlurred:copy@60,10,24x24" }));

    const Rgba washed = over({ 0, 0, 0, 128 }, 1.f, decoded(81, 90, 240));
    expectPixel(5, 5, washed, "washed base, top left");
    expectPixel(90, 50, washed, "washed base, bottom right");
    expectPixel(40, 45, washed, "washed base, beside the overlay");
    expectPixel(72, 22, decoded(41, 240, 110), "overlay centre");
    expectPixel(61, 11, decoded(41, 240, 110), "overlay's first pixel");
    expectPixel(59, 22, washed, "left of the overlay");
    expectPixel(72, 34, washed, "below the overlay");
}

TEST_F(ComposeOnPrimitive, LetterboxedBaseOnTheCanvasColourUnderAHalfOpaquePhoto)
{
    const auto base = kx::test::solidI420Frame(32, 32, 145, 54, 34); // green-ish square: contained in 54 x 54 at x 21
    std::vector<std::uint8_t> photo(4 * 4 * 4);
    // 4 x 4 premultiplied picture, one colour per 2 x 2 quadrant.
    const std::array<std::array<std::uint8_t, 4>, 4> quadrant { { { 255, 0, 0, 255 }, { 0, 0, 255, 255 },
        { 255, 255, 0, 255 }, { 64, 64, 64, 128 } } };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                photo[static_cast<std::size_t>((y * 4 + x) * 4 + c)]
                    = quadrant[static_cast<std::size_t>((y / 2) * 2 + x / 2)][static_cast<std::size_t>(c)];
    kx::LayerStack stack;
    stack.canvasBackground = kx::CanvasBackground::request(0, 0xFF3050A0u);
    stack.videos.push_back(video(&base, 0, 0, 0, 0, 0));
    kx::PhotoLayerItem p;
    p.pixels = photo.data();
    p.imageWidth = p.imageHeight = 4;
    p.x = 4;
    p.y = 6;
    p.w = 40;
    p.h = 40;
    p.opacity = 0.5f;
    stack.photos.push_back(p);
    ASSERT_EQ(compose(stack), 0);

    const Rgba canvas = solid(0x3050A0);
    const Rgba frame = decoded(145, 54, 34);
    expectPixel(2, 50, canvas, "left bar");
    expectPixel(90, 27, canvas, "right bar");
    expectPixel(21, 50, frame, "first column of the frame");
    expectPixel(48, 27, frame, "frame centre");
    expectPixel(74, 2, frame, "last column of the frame");
    expectPixel(75, 2, canvas, "first column past the frame");
    // Quadrant centres of the photo (10 pixels into each 20 x 20 quadrant): over the bar on the
    // left, over the frame on the right.
    expectPixel(14, 16, over(quadrant[0], 0.5f, canvas), "photo top left");
    expectPixel(34, 16, over(quadrant[1], 0.5f, frame), "photo top right");
    expectPixel(14, 36, over(quadrant[2], 0.5f, canvas), "photo bottom left");
    expectPixel(34, 36, over(quadrant[3], 0.5f, frame), "photo bottom right");
    expectPixel(45, 27, frame, "right of the photo");
}

TEST_F(ComposeOnPrimitive, BaseInARectangleOverTheClearedCanvasUnderAColouredWash)
{
    const auto base = kx::test::solidI420Frame(20, 20, 180, 128, 128); // light grey, stretched into 40 x 30
    kx::LayerStack stack;
    stack.canvasBackground = kx::CanvasBackground::request(0, 0x202020u);
    stack.videos.push_back(video(&base, 8, 4, 40, 30, 2));
    stack.overlayColor = { 64, 0, 0, 64 }; // quarter-opaque red, premultiplied
    ASSERT_EQ(compose(stack), 0);
    EXPECT_EQ(backend->draws(),
        (std::vector<std::string> {
            "renderClear", "renderFrameOverlayBlurred:copy@8,4,40x30", "renderImageOverlay:1x1@0,0,96x54" }));

    const Rgba inside = over({ 64, 0, 0, 64 }, 1.f, decoded(180, 128, 128));
    const Rgba outside = over({ 64, 0, 0, 64 }, 1.f, solid(0x202020));
    expectPixel(8, 4, inside, "rectangle's first pixel");
    expectPixel(28, 19, inside, "rectangle centre");
    expectPixel(47, 33, inside, "rectangle's last pixel");
    expectPixel(48, 19, outside, "right of the rectangle");
    expectPixel(28, 34, outside, "below the rectangle");
    expectPixel(7, 3, outside, "above left of the rectangle");
    expectPixel(90, 50, outside, "far corner");
}

} // namespace
