// Program entry of kx_editor.
#include "app/ElementsLibrary.h"
#include "app/LibraryStores.h"
#include "app/Startup.h"
#include "app/TimelineQml.h"
#include "session/EditorSession.h"
#include "ui/preview/item/PreviewFboItem.h"
#include "ui/theme/UiFonts.h"
#include "ui/timeline/viewmodel/TimelineViewModel.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "utils/Paths.h"
#include "utils/i18n/I18nManager.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTimer>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(KXPlugin)

namespace {

// "--smoke-test <png>": render the first frames, save the window to <png> and quit with 0 when
// the window showed its title on a real OpenGL scene graph. Used by the test suite and CI.
void armSmokeTest(QQuickWindow* window, const QString& pngPath)
{
    auto* frames = new int(0);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, frames, pngPath] {
        if (++*frames == 3) {
            const QImage image = window->grabWindow();
            const bool saved = image.save(pngPath);
            const bool gl = window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
            const bool titled = window->title() == QStringLiteral("KX Editor");
            const std::size_t transitions = kx::transitionShaderRegistry().size();
            std::fprintf(stderr, "[main] smoke test: saved=%d opengl=%d title=%d size=%dx%d transitions=%zu\n", saved,
                gl, titled, image.width(), image.height(), transitions);
            QCoreApplication::exit(saved && gl && titled && !image.isNull() && transitions > 0 ? 0 : 3);
        } else {
            window->update();
        }
    });
    QTimer::singleShot(30000, window, [] {
        std::fprintf(stderr, "[main] smoke test: no frame within 30 s\n");
        QCoreApplication::exit(4);
    });
}

} // namespace

int main(int argc, char* argv[])
{
    // The renderer draws with OpenGL: the scene graph must use it, and the choice
    // has to be made before the application object exists.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QGuiApplication app(argc, argv);
    // The names fix the per-user data folder; they must be set before anything asks for it.
    QGuiApplication::setOrganizationName(QStringLiteral("KX"));
    QGuiApplication::setApplicationName(QStringLiteral("KX"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("KX Editor"));
    QGuiApplication::setApplicationVersion(QStringLiteral(KX_VERSION));

    kx::startFoundationServices();
    kx::startTranslation();
    // Theme.fontFamily names the UI families; map those no registered font carries onto installed ones.
    kx::installUiFontSubstitutions();
    kx::startRenderTables();
    kx::ConfigurationObjects configuration;

    QString smokePng;
    const QStringList args = app.arguments();
    if (const auto i = args.indexOf(QStringLiteral("--smoke-test")); i >= 0 && i + 1 < args.size())
        smokePng = args.at(i + 1);

    // The editing session lives as long as the program and outlives the QML engine (declared
    // first, destroyed last); QML reaches it as the singleton "EditorSession".
    kx::EditorSession session(configuration.preferences.get());
    session.bindDebugOptions(configuration.debugOptions.get());
    kx::EditorSession::registerQmlSingleton(&session);
    // The library stores, until the library panels own them; they use the session's reader cache.
    [[maybe_unused]] const auto libraryStores = kx::openLibraryStores(
        session.mediaSourceCache(), kx::toFsPath(kx::resolveBuiltinAssetPath(QStringLiteral("SoundEffects"))));
    // The preview view model shared by every preview item; QML reaches it as "previewVm".
    kx::PreviewViewModel previewViewModel(&session);
    kx::registerPreviewQmlTypes();
    kx::registerTimelineQmlTypes();
    kx::TimelineModels timelineModels(&session);
    // The timeline's view model, handed to the scene as the required property "timelineVM"; the
    // AI task service binds to it once it exists (until then its slices show no task badges).
    kx::TimelineViewModel timelineViewModel(&session);
    // The Elements tab's cache and stores, until its view model owns them.
    [[maybe_unused]] const auto elementsLibrary = kx::openElementsLibrary(session.mediaSourceCache());

    QQmlApplicationEngine engine;
    kx::registerFoundationWithQml(engine, configuration);
    engine.rootContext()->setContextProperty(QStringLiteral("previewVm"), &previewViewModel);
    kx::installTimelineImageProviders(engine, session);
    QVariantMap initialProperties = timelineModels.initialProperties();
    initialProperties.insert(QStringLiteral("timelineVM"), QVariant::fromValue<QObject*>(&timelineViewModel));
    engine.setInitialProperties(initialProperties);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(-1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/KX/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return -1;
    if (!smokePng.isEmpty()) {
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        if (!window)
            return 2;
        armSmokeTest(window, smokePng);
    }
    return app.exec();
}
