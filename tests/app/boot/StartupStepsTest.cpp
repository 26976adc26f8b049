// The start-up steps: Qt message routing, the OpenGL probe switch, the UI fonts and the photo
// thumbnail provider.
#include "app/boot/StartupSteps.h"
#include "app/window/PhotoThumbProvider.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(QtLogRouting, LevelsFollowTheRoutingTable)
{
    namespace lvl = spdlog::level;
    struct Case {
        QtMsgType type;
        const char* category;
        const char* text;
        int level;
    };
    const Case cases[] = {
        { QtDebugMsg, "qt.qpa.gl", "Got OpenGL version 4.5", lvl::info },
        { QtDebugMsg, "qt.qpa.gl", "supportedRenderers 3", lvl::info },
        { QtDebugMsg, "qt.other", "Got OpenGL version 4.5", lvl::debug },
        { QtDebugMsg, "qt.qpa.gl", "opengl version", lvl::debug }, // promoted phrases are case-sensitive
        { QtInfoMsg, "default", "anything", lvl::debug },
        { QtWarningMsg, "default", "QML QQuickImage: Cannot open: qrc:/x.png", lvl::debug },
        { QtWarningMsg, "default", "error DECODING image", lvl::debug }, // demoted phrases in any case
        { QtWarningMsg, "default", "unsupported image format", lvl::debug },
        { QtWarningMsg, "default", "Binding loop detected", lvl::warn },
        { QtCriticalMsg, "default", "bad", lvl::err },
        { QtFatalMsg, "default", "worse", lvl::critical },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::qtMessageLogLevel(c.type, c.category, QString::fromUtf8(c.text)), c.level) << c.text;

    kx::test::LogCapture log;
    QMessageLogContext context("file.cpp", 1, "fn", "qt.qpa.gl");
    kx::routeQtLogsToSpdlog(QtDebugMsg, context, QStringLiteral("Using OpenGL version 4.5"));
    kx::routeQtLogsToSpdlog(QtWarningMsg, context, QStringLiteral("Something odd"));
    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, lvl::info);
    EXPECT_EQ(records[0].message, "[Qt] Using OpenGL version 4.5");
    EXPECT_EQ(records[1].level, lvl::warn);
    EXPECT_EQ(records[1].message, "[Qt] Something odd");
}

TEST(GlStartupProbe, RunsUnlessTheSkipSwitchStartsWithOne)
{
    struct Case {
        const char* value; // null: unset
        bool skipped;
    };
    const Case cases[]
        = { { "1", true }, { "1yes", true }, { "0", false }, { "true", false }, { "", false }, { nullptr, false } };
    for (const Case& c : cases) {
        if (c.value)
            qputenv("KX_SKIP_GL_STARTUP_CHECK", c.value);
        else
            qunsetenv("KX_SKIP_GL_STARTUP_CHECK");
        kx::test::LogCapture log;
        kx::logStartupGlProbe();
        EXPECT_EQ(log.count("[GL] startup check skipped (KX_SKIP_GL_STARTUP_CHECK=1)"), c.skipped ? 1 : 0)
            << (c.value ? c.value : "unset");
        if (!c.skipped) {
            EXPECT_EQ(log.count("capability=Ok"), 1) << (c.value ? c.value : "unset");
            EXPECT_EQ(log.count("[GL] startup check context: platform="), 1);
        }
    }
    qunsetenv("KX_SKIP_GL_STARTUP_CHECK");
}

// Any installed scalable face serves as the fixture's UI font file.
QString installedFontFile()
{
    for (const char* p :
        { "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/noto/NotoSansThaiUI-Regular.ttf" }) {
        if (QFile::exists(QString::fromLatin1(p)))
            return QString::fromLatin1(p);
    }
    return {};
}

TEST(ApplicationFonts, UiFontBecomesTheDefaultOnlyWhenItRegisters)
{
    const QFont before = QGuiApplication::font();
    kx::test::TempDir empty("kx-fonts");
    EXPECT_EQ(kx::registerApplicationFonts(QString::fromStdString(empty.path().string())), -1);
    EXPECT_EQ(QGuiApplication::font(), before);
    EXPECT_EQ(kx::applicationFontFiles().size(), 26);
    EXPECT_EQ(kx::uiFallbackFamilies().size(), 9u);

    const QString face = installedFontFile();
    if (face.isEmpty())
        GTEST_SKIP() << "no installed font to lay out a fonts folder with";
    kx::test::TempDir dir("kx-fonts");
    const QString folder = QString::fromStdString(dir.path().string());
    ASSERT_TRUE(QFile::copy(face, folder + QStringLiteral("/NotoSans-UI-Regular.ttf")));
    const int id = kx::registerApplicationFonts(folder);
    ASSERT_GE(id, 0);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(QGuiApplication::font().family(), families.first());
    // The fallback families stand behind the UI family.
    EXPECT_TRUE(QFont::substitutes(families.first()).contains(QStringLiteral("NotoSansThaiUI"), Qt::CaseInsensitive));
    QGuiApplication::setFont(before);
}

QString writePng(const kx::test::TempDir& dir, const std::string& name, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    const QString path = QString::fromStdString((dir / name).string());
    EXPECT_TRUE(image.save(path));
    return path;
}

TEST(PhotoThumbProvider, DecodesAtMost256PixelsOnTheLongerSide)
{
    kx::test::TempDir dir("kx-photothumb");
    kx::PhotoThumbProvider provider;
    struct Case {
        std::string name;
        int w, h;
        QSize requested;
        QSize expected;
    };
    const Case cases[] = {
        { "large.png", 4000, 3000, QSize(), QSize(256, 192) },
        { "small.png", 100, 50, QSize(), QSize(100, 50) },
        { "asked bigger.png", 1000, 500, QSize(1024, 1024), QSize(256, 128) },
        { "ünïcode ñame.png", 300, 300, QSize(64, 64), QSize(256, 256) },
    };
    for (const Case& c : cases) {
        const QString path = writePng(dir, c.name, c.w, c.h);
        const QString id = QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
        QSize reported(-1, -1);
        const QImage image = provider.requestImage(id, &reported, c.requested);
        ASSERT_FALSE(image.isNull()) << c.name;
        EXPECT_EQ(image.size(), c.expected) << c.name;
        EXPECT_EQ(reported, c.expected) << c.name;
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        EXPECT_NEAR(centre.red(), 200, 3) << c.name;
        EXPECT_NEAR(centre.green(), 40, 3) << c.name;
    }
    QSize untouched(7, 7);
    EXPECT_TRUE(provider.requestImage(QStringLiteral("%2Fno%2Fsuch%2Ffile.png"), &untouched, QSize()).isNull());
    EXPECT_EQ(untouched, QSize(7, 7));
    kx::test::writeFile(dir / "broken.png", "not a picture");
    EXPECT_TRUE(provider
                    .requestImage(QString::fromLatin1(
                                      QUrl::toPercentEncoding(QString::fromStdString((dir / "broken.png").string()))),
                        &untouched, QSize())
                    .isNull());
    EXPECT_EQ(untouched, QSize(7, 7));
}

} // namespace
