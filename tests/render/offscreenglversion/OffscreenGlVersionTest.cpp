// The offscreen export backend on a driver that offers less than OpenGL 3.3: Mesa is told to report
// 3.2 before Qt opens the display, so every context of this program has that version and init
// refuses with -9, leaving no context current and the renderer unusable.
#include "render/compositor/OffscreenRenderer.h"
#include "support/LogCapture.h"
#include "support/RenderTestEnv.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(OffscreenGlVersion, ContextBelowThreeThreeIsRefused)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs Xvfb with the xcb platform";
    kx::test::pinSoftwareRendererThreads();
    kx::OffscreenRenderer r;
    {
        kx::test::LogCapture log;
        EXPECT_EQ(r.init(64, 36, kx::test::shaderSourceDir()), -9);
        EXPECT_TRUE(log.contains("OffscreenRenderer: GL context unsupported, refusing to init GpuRasterPrimitive"));
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    EXPECT_EQ(r.outputWidth(), 0);
    EXPECT_EQ(r.renderClear(), -1);
    std::vector<std::uint8_t> px;
    EXPECT_EQ(r.readRgba(&px), -1);
}

} // namespace

int main(int argc, char** argv)
{
    // Mesa reads the override when the display is opened, so it must be in place before Qt starts.
    kx::test::setEnvironment("MESA_GL_VERSION_OVERRIDE", "3.2");
    ::testing::InitGoogleTest(&argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
