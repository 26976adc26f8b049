#pragma once
// A preview item in its own window over a real session, and the helpers its tests share:
// generated solid and two-colour clips, a grab after three frame swaps, and pixel checks.
#include "support/MediaFixtures.h"
#include "support/ProjectBuilder.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "ui/preview/item/PreviewFboItem.h"
#include "ui/preview/viewmodel/PreviewViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace kx::test {

// A solid clip of one colour (RGB hex such as "0x3080c0"), or with `right` a clip whose left
// half is `left` and right half `right`.
inline std::filesystem::path colourClip(
    const std::string& left, const std::string& right = {}, int w = 320, int h = 240, double seconds = 2.0)
{
    ClipSpec spec;
    spec.width = w;
    spec.height = h;
    spec.durationSec = seconds;
    spec.audio = false;
    spec.videoSource = "color";
    std::string filter = "drawbox=x=0:y=0:w=iw:h=ih:color=" + left + ":t=fill";
    if (!right.empty())
        filter += ",drawbox=x=iw/2:y=0:w=iw/2:h=ih:color=" + right + ":t=fill";
    // BT.709 limited range, as the preview's YUV draws convert it back.
    spec.extraArgs = { "-vf", filter + ",scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-colorspace",
        "bt709", "-color_primaries", "bt709", "-color_trc", "bt709" };
    return makeClip(spec);
}

// A video slice over [startUs, startUs + lengthUs) showing `file` of w x h from its start.
inline VideoSlice clipSlice(const std::string& uuid, const std::filesystem::path& file, std::int64_t startUs,
    std::int64_t lengthUs, int w = 320, int h = 240)
{
    VideoSlice s = makeVideoSlice(uuid, startUs, lengthUs);
    s.mediaInfo.imagePath = file.string();
    s.mediaInfo.imageWidth = w;
    s.mediaInfo.imageHeight = h;
    s.mediaInfo.durationUs = lengthUs;
    s.mediaInfo.hasAudio = false;
    return s;
}

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

inline Rgb pixel(const QImage& img, int x, int y)
{
    const QRgb p = img.pixel(x, y);
    return { qRed(p), qGreen(p), qBlue(p) };
}

inline bool near(const Rgb& a, const Rgb& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline std::string str(const Rgb& c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

class PreviewItemTest : public ::testing::Test {
protected:
    TempDir dir { "kx-preview-item" };
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<PreviewViewModel> vm;
    std::unique_ptr<QQuickWindow> window;
    PreviewFboItem* item = nullptr;

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs Xvfb with the xcb platform";
        session = std::make_unique<EditorSession>(preferences());
        vm = std::make_unique<PreviewViewModel>(session.get());
    }

    void TearDown() override
    {
        window.reset();
        vm.reset();
        session.reset();
    }

    virtual AppPreferences* preferences() { return nullptr; }

    // Opens a project of the given canvas filled by `fill`.
    template <typename Fill> void openProject(Fill fill, int canvasW = 1920, int canvasH = 1080)
    {
        ASSERT_TRUE(createOpenProject(*session->project(), dir.path(), canvasW, canvasH));
        ProjectBuilder b(*session->project());
        fill(b);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        spin();
    }

    // Shows a w x h preview item bound to the view model (or to none).
    void showItem(int w = 640, int h = 480, bool bindVm = true)
    {
        window = std::make_unique<QQuickWindow>();
        window->resize(std::max(w, 64), std::max(h, 64));
        window->setColor(Qt::magenta);
        item = new PreviewFboItem(window->contentItem());
        item->setSize(QSizeF(w, h));
        if (bindVm)
            item->setVm(vm.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    static void spin()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Asks for a frame and waits until three frames have been swapped (a static scene stops
    // swapping, so each wait asks again).
    void settle()
    {
        QSignalSpy swapped(window.get(), &QQuickWindow::frameSwapped);
        for (int i = 0; i < 3; ++i) {
            item->update();
            swapped.wait(500);
            spin();
        }
    }

    QImage grab()
    {
        settle();
        return window->grabWindow().convertToFormat(QImage::Format_RGB32);
    }

    // Grabs until `ready` holds for the picture (frames are decoded asynchronously) or 15 s pass;
    // returns the last picture.
    QImage grabUntil(const std::function<bool(const QImage&)>& ready)
    {
        QElapsedTimer timer;
        timer.start();
        QImage img = grab();
        while (!ready(img) && timer.elapsed() < 15000) {
            QTest::qWait(50);
            img = grab();
        }
        return img;
    }
};

// Sets the environment every preview program needs before Qt starts, then runs the tests.
inline int runPreviewTests(int argc, char** argv)
{
    setEnvironment("LP_NUM_THREADS", "4");
    if (!std::getenv("KX_SHADER_DIR"))
        setEnvironment("KX_SHADER_DIR", shaderSourceDir().c_str());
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

} // namespace kx::test
