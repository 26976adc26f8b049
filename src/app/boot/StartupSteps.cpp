#include "app/boot/StartupSteps.h"

#include "av/GpuDiagnostics.h"
#include "av/GpuVendor.h"
#include "platform/desktop/UrlSchemeEntry.h"
#include "ui/editor/resource/text/data/DefaultTextStyles.h"
#include "utils/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QStandardPaths>

#include <spdlog/spdlog.h>

namespace kx {

const QStringList& applicationFontFiles()
{
    static const QStringList files {
        QStringLiteral("NotoSans-Regular.ttf"),
        QStringLiteral("NotoSans-Bold.ttf"),
        QStringLiteral("NotoSansSC-Regular.ttf"),
        QStringLiteral("NotoSansSC-Bold.ttf"),
        QStringLiteral("NotoSansSC-UI-Regular.ttf"),
        QStringLiteral("NotoSansSC-UI-Bold.ttf"),
        QStringLiteral("NotoSansTC-Regular.ttf"),
        QStringLiteral("NotoSansTC-Bold.ttf"),
        QStringLiteral("NotoSansTC-UI-Regular.ttf"),
        QStringLiteral("NotoSansTC-UI-Bold.ttf"),
        QStringLiteral("NotoSansJP-Regular.ttf"),
        QStringLiteral("NotoSansJP-Bold.ttf"),
        QStringLiteral("NotoSansJP-UI-Regular.ttf"),
        QStringLiteral("NotoSansJP-UI-Bold.ttf"),
        QStringLiteral("NotoSansKR-Regular.ttf"),
        QStringLiteral("NotoSansKR-Bold.ttf"),
        QStringLiteral("NotoSansKR-UI-Regular.ttf"),
        QStringLiteral("NotoSansKR-UI-Bold.ttf"),
        QStringLiteral("NotoSansThai-UI-Regular.ttf"),
        QStringLiteral("NotoSansThai-UI-Bold.ttf"),
        QStringLiteral("NotoSansDevanagari-UI-Regular.ttf"),
        QStringLiteral("NotoSansDevanagari-UI-Bold.ttf"),
        QStringLiteral("NotoSans-UI-Regular.ttf"),
        QStringLiteral("NotoSans-UI-Bold.ttf"),
        QStringLiteral("Inter-Regular.ttf"),
        QStringLiteral("Inter-Bold.ttf"),
    };
    return files;
}

const std::vector<std::pair<QString, QStringList>>& uiFallbackFamilies()
{
    static const std::vector<std::pair<QString, QStringList>> table {
        { QStringLiteral("Han"),
            { QStringLiteral("NotoSansSCSubsetUI"), QStringLiteral("NotoSansTCSubsetUI"),
                QStringLiteral("NotoSansJPSubsetUI"), QStringLiteral("NotoSansKRSubsetUI") } },
        { QStringLiteral("Hiragana"), { QStringLiteral("NotoSansJPSubsetUI") } },
        { QStringLiteral("Katakana"), { QStringLiteral("NotoSansJPSubsetUI") } },
        { QStringLiteral("Hangul"), { QStringLiteral("NotoSansKRSubsetUI") } },
        { QStringLiteral("Thai"), { QStringLiteral("NotoSansThaiUI") } },
        { QStringLiteral("Devanagari"), { QStringLiteral("NotoSansDevanagariUI") } },
        { QStringLiteral("Latin"), { QStringLiteral("NotoSansUI") } },
        { QStringLiteral("Cyrillic"), { QStringLiteral("NotoSansUI") } },
        { QStringLiteral("Greek"), { QStringLiteral("NotoSansUI") } },
    };
    return table;
}

int registerApplicationFonts(const QString& fontsDir)
{
    const QString uiFile = QStringLiteral("NotoSans-UI-Regular.ttf");
    int uiFontId = -1;
    for (const QString& file : applicationFontFiles()) {
        const int id = QFontDatabase::addApplicationFont(fontsDir + QLatin1Char('/') + file);
        if (uiFontId < 0 && file == uiFile)
            uiFontId = id < 0 ? -1 : id;
    }
    QString uiFamily;
    if (uiFontId >= 0) {
        const QStringList families = QFontDatabase::applicationFontFamilies(uiFontId);
        if (!families.isEmpty()) {
            uiFamily = families.constFirst();
            QGuiApplication::setFont(QFont(uiFamily));
        }
    }
    // Every script's fallback families, in order, behind the default family and behind each UI
    // family name the interface asks for.
    QStringList chain;
    for (const auto& [script, families] : uiFallbackFamilies()) {
        for (const QString& f : families) {
            if (!chain.contains(f))
                chain.append(f);
        }
    }
    if (!uiFamily.isEmpty())
        QFont::insertSubstitutions(uiFamily, chain);
    return uiFontId;
}

void registerDisplayFont()
{
    const QString root = resolveBuiltinAssetPath(QStringLiteral("DefaultText"));
    if (root.isEmpty()) {
        SPDLOG_WARN("main: DefaultText asset root not staged, BebasNeueBold unavailable");
        return;
    }
    // One registration table with the Text tab and the title templates.
    const std::filesystem::path path = toFsPath(root) / text::kDisplayFontFile;
    const text::FontChoice font = text::registerTemplateFont(path);
    if (font.family.isEmpty()) {
        SPDLOG_WARN("main: addApplicationFont failed for '{}'", pathToUtf8(path));
        return;
    }
    SPDLOG_INFO("main: registered bundled font '{}' as family {}", pathToUtf8(path), font.family.toStdString());
}

void registerKxUrlProtocol()
{
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const platform::UrlSchemeResult result = platform::registerUrlScheme(program, dataHome, configHome);
    switch (result.outcome) {
    case platform::UrlSchemeOutcome::Unchanged:
        return;
    case platform::UrlSchemeOutcome::Written:
        SPDLOG_INFO("registered kx:// url protocol -> {}", program.toStdString());
        return;
    case platform::UrlSchemeOutcome::Failed:
        // Status 1 is the settings layer's access error.
        SPDLOG_WARN("failed to register kx:// url protocol, QSettings status={} ({})", 1, result.error.toStdString());
        return;
    }
}

int qtMessageLogLevel(QtMsgType type, const char* category, const QString& message)
{
    switch (type) {
    case QtDebugMsg:
        return isGlStartupLogMessage(category, message.toUtf8().constData()) ? spdlog::level::info
                                                                             : spdlog::level::debug;
    case QtInfoMsg:
        return spdlog::level::debug;
    case QtWarningMsg: {
        static const char* const kNoise[] = { "QQuickImage", "Error decoding", "Unsupported image format",
            "Cannot open", "qrc", "CreateFontFaceFromHDC" };
        for (const char* phrase : kNoise) {
            if (message.contains(QLatin1String(phrase), Qt::CaseInsensitive))
                return spdlog::level::debug;
        }
        return spdlog::level::warn;
    }
    case QtCriticalMsg:
        return spdlog::level::err;
    case QtFatalMsg:
        return spdlog::level::critical;
    }
    return -1;
}

void routeQtLogsToSpdlog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const int level = qtMessageLogLevel(type, context.category, message);
    if (level < 0)
        return;
    const std::string text = message.toStdString();
    if (type == QtDebugMsg && level == spdlog::level::info) {
        SPDLOG_INFO("[Qt] {}", text); // promoted OpenGL messages keep this handler's location
        return;
    }
    spdlog::log(static_cast<spdlog::level::level_enum>(level), "[Qt] {}", text);
}

void logStartupGlProbe()
{
    const QByteArray skip = qgetenv("KX_SKIP_GL_STARTUP_CHECK");
    if (!skip.isEmpty() && skip.at(0) == '1') {
        SPDLOG_INFO("[GL] startup check skipped (KX_SKIP_GL_STARTUP_CHECK=1)");
        return;
    }
    QElapsedTimer timer;
    timer.start();
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create()) {
        SPDLOG_WARN("[GL] startup check: could not create a GL context");
        return;
    }
    if (!context.makeCurrent(&surface)) {
        SPDLOG_WARN("[GL] startup check: makeCurrent failed");
        return;
    }
    QOpenGLFunctions* gl = context.functions();
    auto driverString = [gl](GLenum name) {
        const auto* s = reinterpret_cast<const char*>(gl->glGetString(name));
        return std::string(s ? s : "");
    };
    const std::string vendor = driverString(GL_VENDOR);
    const std::string renderer = driverString(GL_RENDERER);
    const std::string version = driverString(GL_VERSION);
    const QSurfaceFormat format = context.format();
    SPDLOG_INFO("[GL] startup check context: platform={} format={}.{} profile={} module={} QT_OPENGL='{}' "
                "QSG_RHI_BACKEND='{}'",
        QGuiApplication::platformName().toStdString(), format.majorVersion(), format.minorVersion(),
        static_cast<int>(format.profile()), static_cast<int>(QOpenGLContext::openGLModuleType()),
        qEnvironmentVariable("QT_OPENGL").toStdString(), qEnvironmentVariable("QSG_RHI_BACKEND").toStdString());
    logLoadedGlModules("startup check");
    context.doneCurrent();
    const auto elapsed = timer.elapsed();
    SPDLOG_INFO("[GL] startup check: vendor='{}' renderer='{}' version='{}' capability={} ({}ms)", vendor, renderer,
        version, glSupportName(classifyGlVersion(version.c_str())), elapsed);
}

} // namespace kx
