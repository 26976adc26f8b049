// The preview backend (in a Qt context of the test's own, drawing into a framebuffer the test
// owns) and the offscreen export backend compose the same small stack to the same pixels.
#include <glad/gl.h>

#include "render/compositor/ComposeWithBackend.h"
#include "render/compositor/OffscreenRenderer.h"
#include "render/compositor/QuickCompositorBackend.h"
#include "support/RenderTestEnv.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int W = 96;
constexpr int H = 54;

GLADapiproc procAddress(const char* name)
{
    return reinterpret_cast<GLADapiproc>(QOpenGLContext::currentContext()->getProcAddress(name));
}

kx::VideoFrameYuv420 solidFrame(int w, int h, std::uint8_t y, std::uint8_t u, std::uint8_t v)
{
    kx::VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.strideY = w;
    f.strideU = f.strideV = w / 2;
    f.y.assign(static_cast<std::size_t>(w * h), y);
    f.u.assign(static_cast<std::size_t>(w * h / 4), u);
    f.v.assign(static_cast<std::size_t>(w * h / 4), v);
    return f;
}

TEST(BackendAgreement, PreviewAndExportComposeTheSamePixels)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs Xvfb with the xcb platform";
    kx::test::pinSoftwareRendererThreads();

    const kx::VideoFrameYuv420 base = solidFrame(64, 36, 90, 150, 110);
    std::vector<std::uint8_t> picture(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* p = &picture[static_cast<std::size_t>(y * 8 + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 30);
            p[1] = static_cast<std::uint8_t>(y * 30);
            p[2] = 200;
            p[3] = 255;
        }
    kx::LayerStack stack;
    kx::RenderLayerItem video;
    video.frame = &base;
    stack.videos.push_back(video);
    kx::PhotoLayerItem photo;
    photo.pixels = picture.data();
    photo.imageWidth = 8;
    photo.imageHeight = 8;
    photo.x = 20;
    photo.y = 10;
    photo.w = 40;
    photo.h = 30;
    stack.photos.push_back(photo);
    stack.overlayColor = { 20, 10, 0, 40 };

    // Export.
    std::vector<std::uint8_t> exported;
    {
        kx::OffscreenRenderer r;
        ASSERT_EQ(r.init(W, H, kx::test::shaderSourceDir()), 0);
        ASSERT_EQ(kx::composeWithBackend(r, stack), 0);
        ASSERT_EQ(r.readRgba(&exported), 0);
    }

    // Preview.
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QOpenGLContext context;
    context.setFormat(format);
    ASSERT_TRUE(context.create());
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    ASSERT_TRUE(context.makeCurrent(&surface));
    ASSERT_NE(gladLoadGL(procAddress), 0);
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    std::vector<std::uint8_t> previewed(static_cast<std::size_t>(W) * H * 4);
    {
        kx::QuickCompositorBackend preview;
        ASSERT_EQ(preview.init(kx::test::shaderSourceDir(), {}), 0);
        preview.setTarget(fbo, W, H);
        ASSERT_EQ(kx::composeWithBackend(preview, stack), 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<std::uint8_t> rows(previewed.size());
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        for (int y = 0; y < H; ++y)
            std::copy_n(&rows[static_cast<std::size_t>(H - 1 - y) * W * 4], W * 4,
                &previewed[static_cast<std::size_t>(y) * W * 4]);
        preview.shutdown();
    }
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    context.doneCurrent();

    ASSERT_EQ(exported.size(), previewed.size());
    int worst = 0;
    for (std::size_t i = 0; i < exported.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<int>(exported[i]) - static_cast<int>(previewed[i])));
    EXPECT_LE(worst, 1);
    // The stack was really drawn: the picture differs from the base.
    EXPECT_NE(
        exported[(static_cast<std::size_t>(25) * W + 50) * 4], exported[(static_cast<std::size_t>(2) * W + 2) * 4]);
}

} // namespace
