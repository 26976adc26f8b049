// Start-up figures of kx_editor (run under Xvfb with software GL and SDL's dummy driver):
//  - StartupFirstFrame: the program's own "[startup] T5 first frame swapped" time against the
//    first frame of a trivial QML window started the same way (this program run with
//    --trivial-window), alternating within one run; the counter "ratio" is the median ratio.
//  - PayloadHandOff: a second start carrying a kx:// link, from its launch until the running
//    instance's hand-over server emits payloadReceived (this program plays the running instance).
#include "app/instance/SingleInstanceServer.h"
#include "platform/instance/SingleInstance.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

const auto g_processStart = std::chrono::steady_clock::now();

QString editorPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/kx_editor");
}

QProcessEnvironment childEnvironment(const std::filesystem::path& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((home / "runtime").string()));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Milliseconds from process start to the first swapped frame of a trivial window (child run).
double trivialWindowMs(const std::filesystem::path& home)
{
    QProcess p;
    p.setProcessEnvironment(childEnvironment(home));
    p.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--trivial-window") });
    p.waitForFinished(120000);
    bool ok = false;
    const double ms
        = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n')).first().trimmed().toDouble(&ok);
    return ok ? ms : -1;
}

double editorFirstFrameMs(const std::filesystem::path& home)
{
    QProcess p;
    QProcessEnvironment env = childEnvironment(home);
    env.insert(QStringLiteral("KX_TEST_CLOSE_AFTER_MS"), QStringLiteral("0"));
    p.setProcessEnvironment(env);
    p.start(editorPath());
    p.waitForFinished(120000);
    QFile log(QString::fromStdString((home / ".local/share/KX/KX/Logs/kx.log").string()));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression re(QStringLiteral("T5 first frame swapped: (\\d+)ms"));
    double last = -1;
    auto it = re.globalMatch(QString::fromUtf8(log.readAll()));
    while (it.hasNext())
        last = it.next().captured(1).toDouble();
    return last;
}

void StartupFirstFrame(benchmark::State& state)
{
    std::vector<double> editor;
    std::vector<double> trivial;
    std::vector<double> ratios;
    for (auto _ : state) {
        kx::test::TempDir home("kx-bench-start");
        const double t = trivialWindowMs(home.path() / "trivial");
        const double e = editorFirstFrameMs(home.path() / "editor");
        if (t <= 0 || e <= 0) {
            state.SkipWithError("a child did not report its first frame");
            return;
        }
        trivial.push_back(t);
        editor.push_back(e);
        ratios.push_back(e / t);
        state.SetIterationTime(e / 1000.0);
    }
    state.counters["editor_T5_ms"] = median(editor);
    state.counters["trivial_ms"] = median(trivial);
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(StartupFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void PayloadHandOff(benchmark::State& state)
{
    kx::test::TempDir home("kx-bench-handoff");
    const QProcessEnvironment env = childEnvironment(home.path());
    const QString folder = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // This process is the running instance: it holds the lock and listens.
    if (kx::platform::tryAcquireInstanceLock(folder).result != kx::platform::InstanceLockResult::Acquired) {
        state.SkipWithError("could not take the instance lock");
        return;
    }
    kx::SingleInstanceServer server(kx::platform::instanceSocketPath(folder));
    if (!server.startListening()) {
        state.SkipWithError("could not listen");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        QSignalSpy spy(&server, &kx::SingleInstanceServer::payloadReceived);
        QElapsedTimer timer;
        timer.start();
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(editorPath(), { QStringLiteral("kx://open?bench=1") });
        if (!spy.wait(60000)) {
            state.SkipWithError("no payload arrived");
            return;
        }
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
        second.waitForFinished(60000);
    }
    state.counters["handoff_ms"] = median(ms);
}
BENCHMARK(PayloadHandOff)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

int trivialWindow(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { visible: true; width: 1280; height: 800; color: \"black\" }");
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 2;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] {
        static bool reported = false;
        if (std::exchange(reported, true))
            return;
        const auto ms
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_processStart)
                  .count();
        std::printf("%lld\n", static_cast<long long>(ms));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--trivial-window")
            return trivialWindow(argc, argv);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
