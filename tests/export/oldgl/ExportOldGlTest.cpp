// An export whose renderer gets a GL context below what it needs fails set-up with -121.

#include "export/ExportPipeline.h"
#include "support/LogCapture.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ExportOldGl, UnsupportedContextFailsWithItsOwnCode)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs Xvfb with the xcb platform";
    kx::test::TempDir dir;
    kx::ExportConfig c;
    kx::ExportSegment s;
    s.kind = kx::segment_kind::Text;
    s.content = "title";
    s.timelineEndUs = 1000000;
    c.segments.push_back(s);
    c.outputPath = (dir.path() / "old.mp4").string();
    c.width = 320;
    c.height = 180;
    c.shaderDir = kx::test::shaderSourceDir();
    kx::test::LogCapture log;
    kx::ExportPipeline pipeline;
    EXPECT_EQ(pipeline.run(c, {}), -121);
    EXPECT_TRUE(log.contains("ExportPipeline: renderer.init(320x180) failed: -9"));
    EXPECT_FALSE(std::filesystem::exists(c.outputPath)) << "the renderer opens before the output";
}

} // namespace

int main(int argc, char** argv)
{
    // Mesa reads the override when the display is opened, so it must be in place before Qt starts.
    kx::test::setEnvironment("MESA_GL_VERSION_OVERRIDE", "2.1");
    ::testing::InitGoogleTest(&argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
