#include "app/boot/ProgramEntry.h"

#include "analytics/AnalyticsEvents.h"
#include "app/Startup.h"
#include "app/boot/StartupSteps.h"
#include "app/config/DebugOptionsState.h"
#include "app/instance/InstanceGuard.h"
#include "app/instance/LaunchPayload.h"
#include "app/instance/SingleInstanceServer.h"
#include "app/root/CompositionRoot.h"
#include "app/window/PointerTimestampGuard.h"
#include "av/GpuDiagnostics.h"
#include "av/HwEncoderProbe.h"
#include "platform/instance/SingleInstance.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "ui/theme/UiFonts.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTimer>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace kx {

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

QStringList argumentsOf(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

// Test hooks, read from the environment: a window component to load instead of Main, a delay after
// the first frame at which the main window closes itself, and a pause before the teardown.
int envMs(const char* name)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : -1;
}

// "--smoke-test <png>": render the first frames, save the window to <png> and quit with 0 when
// the window showed its title on a real OpenGL scene graph. Used by the test suite and CI.
void armSmokeTest(QQuickWindow* window, const QString& pngPath)
{
    auto frames = std::make_shared<int>(0);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, frames, pngPath] {
        if (++*frames == 3) {
            const QImage image = window->grabWindow();
            const bool saved = image.save(pngPath);
            const bool gl = window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
            const bool titled = window->title() == QStringLiteral("KX Editor");
            const std::size_t transitions = transitionShaderRegistry().size();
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

void startDetached(void (*work)())
{
    try {
        std::thread(work).detach();
    } catch (const std::system_error& e) {
        SPDLOG_WARN("[main] could not start a helper thread: {}", e.what());
    }
}

void applyWindowVisibility(QQuickWindow* window, CompositionRoot* root, bool* visibleFlag)
{
    const QWindow::Visibility v = window->visibility();
    const bool visible
        = v != QWindow::Hidden && v != QWindow::Minimized && (window->windowStates() & Qt::WindowMinimized) == 0;
    *visibleFlag = visible;
    root->setBackgroundActivityPaused(!visible);
}

} // namespace

int runEditor(int argc, char** argv, const ProgramInfo& info)
{
    const Clock::time_point t0 = Clock::now(); // 1
    const QStringList rawArgs = argumentsOf(argc, argv);
    const std::int32_t relaunchPid = relaunchWaitPid(rawArgs); // 2
    if (!ensureSingleInstance(relaunchPid, rawArgs)) // 3
        return 0;
    const std::vector<std::string> experimentLines = runGlPreferenceExperiment(); // 4

    SDL_SetMainReady(); // 5
    if (SDL_Init(SDL_INIT_AUDIO) < 0)
        return 1;

    // 6: the renderer draws with OpenGL; the choice is made before the application object exists.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    auto app = std::make_unique<QGuiApplication>(argc, argv); // 7
    auto* pointerGuard = new PointerTimestampGuard(app.get()); // 8
    app->installEventFilter(pointerGuard);

    const int uiFontId
        = registerApplicationFonts(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts")); // 9
    // Theme.fontFamily names the UI families; those no registered font carries map onto installed ones.
    installUiFontSubstitutions();

    // 10: the names fix the per-user data folder.
    QGuiApplication::setOrganizationName(QStringLiteral("KX"));
    QGuiApplication::setApplicationName(QStringLiteral("KX"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("KX Editor"));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(info.version));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/qt/qml/KX/resources/components/kx.ico")));

    startFileLogging(); // 11, 12
    SPDLOG_INFO("---------- Starting KX Editor {} ----------", info.version); // 13
    applyDebugOptionsFromEnv(); // 14
    for (const std::string& line : experimentLines) // 15
        SPDLOG_INFO("[GL-EXP] {}", line);
    // 16: thread A (adapter enumeration) warms a cache that the adapter layer does not keep yet.
    registerDisplayFont(); // the display font of step 9 needs the built-in assets
    registerKxUrlProtocol(); // 17
    if (uiFontId < 0) // 18
        SPDLOG_WARN("[main] NotoSansUI font load failed — UI will use system fallback");
    else
        SPDLOG_INFO("[main] NotoSansUI font registered as app default id={}", uiFontId);
    qInstallMessageHandler(routeQtLogsToSpdlog); // 19
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.gl=true"));
    // 20: the analytics service (device id, environment, configure) is not built yet; events go
    // to the event sink, which drops them while none is installed.
    reportEarlierCrashes(); // 21
    logStartupGlProbe(); // 22
    startDetached([] { logGpuEnvironment(); }); // 23

    // 24
    CompositionRoot::Options rootOptions;
    if (const QString url = qEnvironmentVariable("KX_TEST_MAIN_URL"); !url.isEmpty())
        rootOptions.mainUrl = QUrl(url);
    auto root = std::make_unique<CompositionRoot>(rootOptions, nullptr);
    auto engine = std::make_unique<QQmlApplicationEngine>();
    if (root->boot(*engine) != 0) {
        engine.reset();
        root.reset();
        app.reset();
        return -1;
    }
    startDetached([] { (void)HwEncoderProbe::instance().results(); }); // 25

    QQuickWindow* window = nullptr;
    if (!engine->rootObjects().isEmpty())
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst());
    CompositionRoot* rootPtr = root.get();
    if (window) { // 26
        auto fired = std::make_shared<bool>(false);
        QObject::connect(window, &QQuickWindow::frameSwapped, app.get(), [fired, t0, rootPtr] {
            if (*fired)
                return;
            *fired = true;
            SPDLOG_INFO("[startup] T5 first frame swapped: {}ms", msSince(t0));
            rootPtr->openAudioOutput();
        });
    }
    QTimer::singleShot(2000, app.get(), [rootPtr] { rootPtr->openAudioOutput(); }); // 27

    // 28
    const QString folder = platform::instanceFolder();
    auto server = std::make_unique<SingleInstanceServer>(platform::instanceSocketPath(folder), nullptr);
    QObject::connect(server.get(), &SingleInstanceServer::payloadReceived, app.get(),
        [rootPtr](const QString& payload) { dispatchLaunchPayload(*rootPtr, payload); });
    if (!folder.isEmpty())
        server->startListening();
    dispatchLaunchPayload(*root, launchPayloadFromCommandLine()); // 29

    analytics::logAppOpen(); // 30
    for (qsizetype i = 1; i < rawArgs.size(); ++i) {
        const QString& a = rawArgs[i];
        if (a.startsWith(QLatin1Char('-')) || a.startsWith(QStringLiteral("kx://"), Qt::CaseInsensitive))
            continue;
        const QFileInfo fi(a);
        if (!fi.exists())
            continue;
        const QString ext = fi.suffix().toLower();
        if (!ext.isEmpty())
            analytics::logLaunchByFile(ext.toUtf8().constData());
    }
    // 31: the analytics service's active/inactive notifications: not built yet.

    bool windowVisible = true;
    if (window) { // 32
        if (!folder.isEmpty())
            platform::publishWindowHandle(folder, static_cast<std::uint64_t>(window->winId()));
        auto onState = [window, rootPtr, &windowVisible] { applyWindowVisibility(window, rootPtr, &windowVisible); };
        QObject::connect(window, &QWindow::visibilityChanged, window, onState, Qt::DirectConnection);
        QObject::connect(window, &QWindow::windowStateChanged, window, onState, Qt::DirectConnection);
        onState();
    }
    SPDLOG_INFO("[main] quitOnLastWindowClosed={} at startup", QGuiApplication::quitOnLastWindowClosed()); // 33

    // 34: the last-window handler; a watchdog ends the process when the teardown hangs.
    QObject::connect(
        app.get(), &QGuiApplication::lastWindowClosed, app.get(),
        [rootPtr] {
            SPDLOG_INFO(
                "[main] lastWindowClosed (quitOnLastWindowClosed={})", QGuiApplication::quitOnLastWindowClosed());
            SPDLOG_INFO("[main] shutting down playback on lastWindowClosed");
            rootPtr->shutdownPlayback();
            SPDLOG_DEBUG("[main] shutdownPlayback returned, calling QCoreApplication::quit() directly");
            QCoreApplication::quit();
            // Analytics shutdown thread: the analytics service is not built yet.
            startDetached([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                SPDLOG_CRITICAL("[shutdown-watchdog] 1.5s elapsed without exec() return -- forcing process exit");
                spdlog::default_logger()->flush();
                std::fflush(stderr);
                std::quick_exit(0);
            });
            SPDLOG_DEBUG("[main] QCoreApplication::quit() returned, lambda exit");
        },
        Qt::DirectConnection);
    QObject::connect(
        app.get(), &QCoreApplication::aboutToQuit, app.get(), [] { SPDLOG_DEBUG("[main] aboutToQuit"); },
        Qt::DirectConnection); // 35
    QObject::connect(app.get(), &QGuiApplication::lastWindowClosed, app.get(), &QCoreApplication::quit,
        Qt::QueuedConnection); // 36

    // Hooks of the program's own tests.
    const QStringList args = QCoreApplication::arguments();
    if (const auto i = args.indexOf(QStringLiteral("--smoke-test")); i >= 0 && i + 1 < args.size() && window)
        armSmokeTest(window, args.at(i + 1));
    if (const int closeMs = envMs("KX_TEST_CLOSE_AFTER_MS"); closeMs >= 0 && window) {
        auto armed = std::make_shared<bool>(false);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, armed, closeMs] {
            if (*armed)
                return;
            *armed = true;
            QTimer::singleShot(closeMs, window, [window] { window->close(); });
        });
    }

    SPDLOG_INFO("[startup] T0→T4 total startup: {}ms", msSince(t0)); // 37
    SPDLOG_INFO("[main] enter event loop"); // 38
    const int rc = QCoreApplication::exec();
    SPDLOG_DEBUG("[main] event loop returned rc={}", rc);
    SDL_Quit(); // 39
    SPDLOG_DEBUG("[main] SDL_Quit done");
    // 40: analytics shutdown: not built yet.
    SPDLOG_INFO("---------- KX Editor exited ----------"); // 41
    if (const int pauseMs = envMs("KX_TEST_TEARDOWN_SLEEP_MS"); pauseMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    server.reset(); // 42
    engine.reset();
    root.reset();
    app.reset();
    return rc;
}

} // namespace kx
