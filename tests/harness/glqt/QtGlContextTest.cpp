// Qt-owned GL under Xvfb (xcb): an offscreen surface, a framebuffer object and its image.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <gtest/gtest.h>

TEST(QtGlContext, FramebufferObjectReadsBack)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under Xvfb with the xcb platform";
    QOpenGLContext context;
    ASSERT_TRUE(context.create());
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    ASSERT_TRUE(context.makeCurrent(&surface));
    EXPECT_GE(context.format().majorVersion() * 10 + context.format().minorVersion(), 33);

    QOpenGLFramebufferObject fbo(16, 8);
    ASSERT_TRUE(fbo.bind());
    auto* f = context.functions();
    f->glClearColor(0.f, 0.5f, 1.f, 1.f);
    f->glClear(GL_COLOR_BUFFER_BIT);
    const QImage image = fbo.toImage();
    ASSERT_EQ(image.size(), QSize(16, 8));
    const QColor c = image.pixelColor(3, 3);
    EXPECT_EQ(c.red(), 0);
    EXPECT_NEAR(c.green(), 128, 1);
    EXPECT_EQ(c.blue(), 255);
    context.doneCurrent();
}
