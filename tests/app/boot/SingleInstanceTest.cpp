// Launch payloads, the hand-over socket, the payload dispatcher and the single-instance claim.
#include "platform/instance/SingleInstance.h"
#include "app/instance/InstanceGuard.h"
#include "app/instance/LaunchPayload.h"
#include "app/instance/SingleInstanceServer.h"
#include "platform/instance/WindowRaise.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>

namespace {

QStringList argv(std::initializer_list<const char*> args)
{
    QStringList list { QStringLiteral("kx_editor") };
    for (const char* a : args)
        list.append(QString::fromUtf8(a));
    return list;
}

TEST(LaunchPayload, RelaunchPidFromTheCommandLine)
{
    struct Case {
        QStringList args;
        std::int32_t pid;
    };
    const Case cases[] = {
        { argv({ "--relaunch-wait-pid=1234" }), 1234 },
        { argv({ "--RELAUNCH-WAIT-PID=77" }), 77 },
        { argv({ "--relaunch-wait-pid=abc" }), 0 },
        { argv({ "--relaunch-wait-pid=12ab" }), 12 },
        { argv({ "--relaunch-wait-pid=0", "--relaunch-wait-pid=9" }), 9 },
        { argv({ "--relaunch-wait-pid=99999999999" }), 0 },
        { argv({}), 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::relaunchWaitPid(c.args), c.pid) << c.args.join(' ').toStdString();
}

TEST(LaunchPayload, FirstLinkOrProjectFileWins)
{
    struct Case {
        QStringList args;
        const char* payload;
    };
    const Case cases[] = {
        { argv({ "KX://open?id=1" }), "KX://open?id=1" },
        { argv({ "/p/Movie.KXS" }), "/p/Movie.KXS" },
        { argv({ "/p/a.kx", "kx://x" }), "/p/a.kx" },
        { argv({ "-x.kx", "kx://x" }), "kx://x" },
        { argv({ "/p/a.kx.bak" }), "" },
        { argv({ "--foreground", "/p/b.mp4" }), "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::launchPayloadFromArguments(c.args).toStdString(), c.payload) << c.args.join(' ').toStdString();
}

TEST(LaunchPayload, HostilePayloadsAreRefused)
{
    struct Case {
        QString payload;
        bool accepted;
    };
    const Case cases[] = {
        { QStringLiteral("kx://createProject?name=a"), true },
        { QStringLiteral("/home/u/My Project.kx"), true },
        { QStringLiteral("C:/p/x.KXS"), true },
        { QString(), false },
        { QStringLiteral("/etc/passwd"), false },
        { QStringLiteral("http://example.invalid/a.kx?"), false },
        { QStringLiteral("--load-plugin=/tmp/x.kx"), false },
        { QStringLiteral("kx://a\nkx://b"), false },
        { QStringLiteral("/p/a\x01.kx"), false },
        { QStringLiteral("kx://") + QString(8187, QLatin1Char('a')), true }, // 8192 bytes
        { QStringLiteral("kx://") + QString(8188, QLatin1Char('a')), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::isAcceptablePayload(c.payload), c.accepted) << c.payload.left(40).toStdString();
}

struct InstanceFolder {
    kx::test::TempDir dir { "kx-single" };
    QString path() const { return QString::fromStdString(dir.path().string()); }
    QString socket() const { return kx::platform::instanceSocketPath(path()); }
};

// Sends raw bytes the way a foreign peer might, then leaves.
void sendRaw(const QString& socketPath, const QByteArray& bytes)
{
    QLocalSocket s;
    s.connectToServer(socketPath);
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write(bytes);
    s.waitForBytesWritten(5000);
    s.disconnectFromServer();
}

TEST(SingleInstanceServer, HandsOverTrimmedPayloadsAndDropsHostileOnes)
{
    InstanceFolder folder;
    kx::SingleInstanceServer server(folder.socket());
    ASSERT_TRUE(server.startListening());
    QSignalSpy spy(&server, &kx::SingleInstanceServer::payloadReceived);

    EXPECT_TRUE(
        kx::SingleInstanceServer::sendToRunningInstance(folder.socket(), QStringLiteral("kx://open?x=1"), 5000));
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy.takeFirst().at(0).toString(), QStringLiteral("kx://open?x=1"));

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* received; // null: dropped
    };
    const Case cases[] = {
        { "trailing white space", "  /p/a.kx \r\n", "/p/a.kx" },
        { "second line ignored", "kx://first\nkx://second\n", "kx://first" },
        { "not a payload", "/etc/shadow\n", nullptr },
        { "only white space", "   \n", nullptr },
        { "overlong line", QByteArray("kx://") + QByteArray(9000, 'a') + "\n", nullptr },
        { "control character",
            "kx://a\x07"
            "b\n",
            nullptr },
    };
    for (const Case& c : cases) {
        kx::test::LogCapture log;
        sendRaw(folder.socket(), c.bytes);
        if (c.received) {
            ASSERT_TRUE(spy.wait(10000)) << c.name;
            EXPECT_EQ(spy.takeFirst().at(0).toString().toStdString(), c.received) << c.name;
        } else {
            EXPECT_FALSE(spy.wait(1500)) << c.name;
            EXPECT_EQ(log.count("SingleInstanceServer: received payload"), 0) << c.name;
        }
    }
}

TEST(SingleInstanceServer, SilentPeerIsDroppedWithoutBlockingTheLoop)
{
    InstanceFolder folder;
    kx::SingleInstanceServer server(folder.socket());
    ASSERT_TRUE(server.startListening());
    kx::test::LogCapture log;
    QLocalSocket silent;
    silent.connectToServer(folder.socket());
    ASSERT_TRUE(silent.waitForConnected(5000));
    // The loop keeps turning meanwhile: a zero timer fires long before the read time-out.
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    QTest::qWait(50);
    EXPECT_TRUE(turned);
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.count("peer connected but sent nothing") == 1; }, 10000));
}

TEST(SingleInstanceServer, ClearsAStaleSocketAndReportsNoListener)
{
    InstanceFolder folder;
    kx::test::LogCapture log;
    EXPECT_FALSE(kx::SingleInstanceServer::sendToRunningInstance(folder.socket(), QStringLiteral("kx://a"), 500));
    EXPECT_EQ(log.count("no running instance accepted a connection"), 1);
    EXPECT_FALSE(kx::SingleInstanceServer::sendToRunningInstance(folder.socket(), QString(), 500));

    // A socket file left by a crashed instance: bound, never listened on, owner gone.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray path = folder.socket().toLocal8Bit();
    std::memcpy(addr.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    kx::SingleInstanceServer server(folder.socket());
    ASSERT_TRUE(server.startListening());
    QSignalSpy spy(&server, &kx::SingleInstanceServer::payloadReceived);
    EXPECT_TRUE(kx::SingleInstanceServer::sendToRunningInstance(folder.socket(), QStringLiteral("kx://after"), 5000));
    EXPECT_TRUE(spy.wait(10000));
    struct stat st { };
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u); // user-only access
}

class FakeViewModel : public QObject {
    Q_OBJECT
public:
    QStringList calls;
    Q_INVOKABLE void requestImportKx(const QString& url) { calls << QStringLiteral("home:") + url; }
    Q_INVOKABLE void loadUrl(const QString& url) { calls << QStringLiteral("import:") + url; }
};

TEST(LaunchPayloadDispatch, RoutesToTheViewModelsOnTheNextTurnOrDrops)
{
    FakeViewModel home;
    FakeViewModel import;
    kx::test::LogCapture log;
    kx::dispatchLaunchPayload(&home, &import, QStringLiteral("KX://open?id=1"));
    kx::dispatchLaunchPayload(&home, &import, QStringLiteral("/p/My Film.kx"));
    kx::dispatchLaunchPayload(&home, &import, QString());
    EXPECT_TRUE(home.calls.isEmpty()); // posted, not called
    QCoreApplication::processEvents();
    EXPECT_EQ(import.calls, QStringList { QStringLiteral("import:KX://open?id=1") });
    EXPECT_EQ(home.calls, QStringList { QStringLiteral("home:file:///p/My Film.kx") });
    EXPECT_EQ(log.count("[main] handling kx:// launch payload"), 1);

    kx::dispatchLaunchPayload(nullptr, &import, QStringLiteral("kx://x"));
    kx::dispatchLaunchPayload(&home, nullptr, QStringLiteral("kx://y"));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count("[main] dropping payload 'kx://x': HomeViewModel unavailable"), 1);
    EXPECT_EQ(log.count("[main] dropping kx:// payload: ImportViewModel unavailable"), 1);
    EXPECT_EQ(import.calls.size(), 1);
}

// A child process holds the instance lock until `releaseAfterMs` (never when negative).
pid_t holdLockInChild(const QString& folder, int releaseAfterMs)
{
    // Only system calls after the fork: this process has other threads.
    const QByteArray lockPath = QFile::encodeName(folder + QStringLiteral("/KxEditor_SingleInstance.lock"));
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0600);
        ::flock(fd, LOCK_EX);
        (void)!::write(ready[1], "1", 1);
        if (releaseAfterMs < 0)
            ::pause();
        ::usleep(static_cast<useconds_t>(releaseAfterMs) * 1000);
        ::_exit(0);
    }
    char c;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return child;
}

bool isMapped(std::uint64_t id)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    auto* attrs
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(id)), nullptr);
    const bool mapped = attrs && attrs->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(attrs);
    xcb_disconnect(c);
    return mapped;
}

TEST(EnsureSingleInstance, FirstClaimsSecondHandsOverAndRaises)
{
    InstanceFolder folder;
    kx::InstanceGuardOptions options { folder.path() };
    const pid_t holder = holdLockInChild(folder.path(), -1);
    ASSERT_GT(holder, 0);

    // The running instance's window, hidden (as minimized windows are unmapped), and no listener.
    QWindow window;
    window.create();
    const auto id = static_cast<std::uint64_t>(window.winId());
    ASSERT_TRUE(kx::platform::publishWindowHandle(folder.path(), id));
    EXPECT_FALSE(isMapped(id));
    {
        kx::test::LogCapture log;
        EXPECT_FALSE(kx::ensureSingleInstance(0, argv({ "/p/a.kx" }), options));
        EXPECT_EQ(
            log.count("Second instance: could not forward payload '/p/a.kx'; foregrounding existing window only"), 1);
    }
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        EXPECT_TRUE(isMapped(id)); // brought back although the hand-over failed
    }
    EXPECT_EQ(kx::platform::raiseNativeWindow(0), kx::platform::RaiseResult::NoSuchWindow);

    // With a listener the payload arrives.
    kx::SingleInstanceServer server(folder.socket());
    ASSERT_TRUE(server.startListening());
    QSignalSpy spy(&server, &kx::SingleInstanceServer::payloadReceived);
    EXPECT_FALSE(kx::ensureSingleInstance(0, argv({ "kx://open" }), options));
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("kx://open"));

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(kx::ensureSingleInstance(0, argv({}), options)); // the lock is free again
    kx::platform::unpublishWindowHandle(folder.path());
}

TEST(EnsureSingleInstance, RelaunchWaitsForTheOldProcessThenRetries)
{
    {
        // The old process ends after 300 ms: the new one waits and then claims the instance.
        InstanceFolder folder;
        const pid_t old = holdLockInChild(folder.path(), 300);
        kx::test::LogCapture log;
        EXPECT_TRUE(kx::ensureSingleInstance(old, argv({}), kx::InstanceGuardOptions { folder.path() }));
        EXPECT_EQ(log.count("Relaunch: waiting for parent pid " + std::to_string(old) + " to exit"), 1);
        ::waitpid(old, nullptr, 0);
    }
    {
        // The old process outlives the wait and the retries: the new one acts as a second start.
        InstanceFolder folder;
        const pid_t old = holdLockInChild(folder.path(), -1);
        kx::InstanceGuardOptions options { folder.path() };
        options.relaunchWaitMs = 200;
        options.retryLimitMs = 300;
        kx::test::LogCapture log;
        EXPECT_FALSE(kx::ensureSingleInstance(old, argv({}), options));
        EXPECT_EQ(log.count("still alive after 200 ms"), 1);
        ::kill(old, SIGKILL);
        ::waitpid(old, nullptr, 0);
    }
}

} // namespace

#include "SingleInstanceTest.moc"
