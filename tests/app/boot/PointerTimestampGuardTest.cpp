// The pointer timestamp guard judged against an injected 32-bit tick count, and once against the
// X server's own clock with a real click.
#include "app/window/PointerTimestampGuard.h"
#include "support/LogCapture.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTouchEvent>
#include <QWindow>
#include <QtGui/private/qeventpoint_p.h>
#include <QtGui/private/qpointingdevice_p.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

using kx::PointerTimestampGuard;

struct FakeTick {
    std::uint32_t now = 0;
    PointerTimestampGuard::TickClock clock()
    {
        return [this] { return now; };
    }
};

// A device of its own, so the stored points are the test's alone.
const QPointingDevice* testDevice()
{
    static auto* device = new QPointingDevice(QStringLiteral("kx test mouse"), 4711, QInputDevice::DeviceType::Mouse,
        QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1, 3);
    return device;
}

// The device's stored point for id 0 (created with timestamp `t` when asked to).
QEventPoint* storedPoint(bool create, ulong t = 0)
{
    auto* priv = QPointingDevicePrivate::get(const_cast<QPointingDevice*>(testDevice()));
    if (!create) {
        auto* epd = priv->queryPointById(0);
        return epd ? &epd->eventPoint : nullptr;
    }
    auto* epd = priv->pointById(0);
    epd->eventPoint = QEventPoint(0, QEventPoint::Updated, QPointF(5, 6), QPointF(105, 106));
    QMutableEventPoint::setTimestamp(epd->eventPoint, t);
    QMutableEventPoint::setPressure(epd->eventPoint, 0.5);
    return &epd->eventPoint;
}

void clearStoredPoints()
{
    QPointingDevicePrivate::get(const_cast<QPointingDevice*>(testDevice()))->activePoints.clear();
}

bool deliver(PointerTimestampGuard& guard, ulong timestamp, QEvent::Type type = QEvent::MouseMove)
{
    QMouseEvent ev(type, QPointF(5, 6), QPointF(5, 6), QPointF(105, 106), Qt::NoButton, Qt::NoButton, Qt::NoModifier,
        testDevice());
    ev.setTimestamp(timestamp);
    const bool filtered = guard.eventFilter(nullptr, &ev);
    EXPECT_EQ(ev.timestamp(), timestamp); // the event itself is never changed
    return filtered;
}

TEST(PointerTimestampGuard, TrustWindowAndWrapAround)
{
    struct Case {
        const char* name;
        std::uint32_t now;
        std::uint32_t ts;
        bool trusted;
    };
    const Case cases[] = {
        { "exactly 5000 ahead", 100000, 105000, true },
        { "5001 ahead", 100000, 105001, false },
        { "far behind", 100000, 50, true },
        { "tick about to wrap, stamp after the wrap", 4294967000u, 200, true },
        { "stamp just behind a wrapped tick", 100, 4294967000u, true },
    };
    for (const Case& c : cases) {
        FakeTick tick { c.now };
        PointerTimestampGuard guard(tick.clock(), nullptr);
        kx::test::LogCapture log;
        EXPECT_FALSE(deliver(guard, c.ts)) << c.name;
        EXPECT_EQ(guard.hasTrusted(), c.trusted) << c.name;
        EXPECT_EQ(guard.lastTrusted(), c.trusted ? c.ts : 0u) << c.name;
        EXPECT_EQ(guard.warningsLogged(), c.trusted ? 0 : 1) << c.name;
    }
}

TEST(PointerTimestampGuard, ZeroStampsAndOtherEventsChangeNothing)
{
    FakeTick tick { 100000 };
    PointerTimestampGuard guard(tick.clock(), nullptr);
    kx::test::LogCapture log;
    deliver(guard, 0);
    QEvent other(QEvent::UpdateRequest);
    EXPECT_FALSE(guard.eventFilter(nullptr, &other));
    EXPECT_FALSE(guard.hasTrusted());
    EXPECT_EQ(guard.warningsLogged(), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST(PointerTimestampGuard, RewindsStoredPointsToTheRightTime)
{
    struct Case {
        const char* name;
        std::uint32_t now;
        std::uint32_t trustedFirst; // 0: no trusted event first
        ulong expected;
    };
    const Case cases[] = {
        { "before any trust, tick 800", 800, 0, 0 },
        { "before any trust, tick 5000", 5000, 0, 4000 },
        { "after a trusted event", 100000, 99000, 99000 },
    };
    for (const Case& c : cases) {
        clearStoredPoints();
        FakeTick tick { c.now };
        PointerTimestampGuard guard(tick.clock(), nullptr);
        if (c.trustedFirst)
            deliver(guard, c.trustedFirst);
        storedPoint(true, 777);
        kx::test::LogCapture log;
        deliver(guard, c.now + 900000);
        const QEventPoint* p = storedPoint(false);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->timestamp(), c.expected) << c.name;
        EXPECT_EQ(p->position(), QPointF(5, 6)) << c.name; // the rest of the point is kept
        EXPECT_EQ(p->globalPosition(), QPointF(105, 106)) << c.name;
        EXPECT_DOUBLE_EQ(p->pressure(), 0.5) << c.name;
        // A poisoned stamp never becomes the trusted one.
        EXPECT_EQ(guard.lastTrusted(), c.trustedFirst) << c.name;
        ASSERT_EQ(log.lines().size(), 1u) << c.name;
        EXPECT_NE(
            log.lines()[0].find("rewound the shared pointer point to " + std::to_string(c.expected)), std::string::npos)
            << log.lines()[0];
    }
}

TEST(PointerTimestampGuard, LogsTenWarningsButRewindsEveryPoisonedEvent)
{
    clearStoredPoints();
    FakeTick tick { 100000 };
    PointerTimestampGuard guard(tick.clock(), nullptr);
    deliver(guard, 99000);
    kx::test::LogCapture log;
    for (int i = 0; i < 12; ++i) {
        storedPoint(true, 555);
        deliver(guard, 200000 + i);
        EXPECT_EQ(storedPoint(false)->timestamp(), 99000u) << i;
    }
    EXPECT_EQ(guard.warningsLogged(), 12);
    EXPECT_EQ(log.count("[PointerTimestampGuard]"), 10);
}

TEST(PointerTimestampGuard, UntrackedPointsAreSkippedButCounted)
{
    clearStoredPoints();
    FakeTick tick { 100000 };
    PointerTimestampGuard guard(tick.clock(), nullptr);
    kx::test::LogCapture log;
    // A touch point the device does not track (a mouse event always brings its point 0 along).
    static auto* touch
        = new QPointingDevice(QStringLiteral("kx test touch"), 4712, QInputDevice::DeviceType::TouchScreen,
            QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 5, 0);
    QEventPoint point(7, QEventPoint::Updated, QPointF(1, 2), QPointF(3, 4));
    QTouchEvent ev(QEvent::TouchUpdate, touch, Qt::NoModifier, { point });
    ev.setTimestamp(900000);
    // Building the event registered its point with the device; forget it again.
    QPointingDevicePrivate::get(touch)->activePoints.clear();
    EXPECT_FALSE(guard.eventFilter(nullptr, &ev));
    EXPECT_EQ(QPointingDevicePrivate::get(touch)->queryPointById(7), nullptr); // nothing was created
    EXPECT_EQ(guard.warningsLogged(), 1);
    EXPECT_EQ(log.count("[PointerTimestampGuard]"), 1);
}

// A real click through the X server: its stamp comes from the server's monotonic clock, which the
// guard's system tick matches, so the click is trusted.
TEST(PointerTimestampGuard, RealClickIsTrustedAgainstTheSystemTick)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs the xcb platform";
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    PointerTimestampGuard guard(qApp);
    qApp->installEventFilter(&guard);
    QWindow window;
    window.setGeometry(100, 100, 300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
    int presses = 0;
    struct Counter : QObject {
        int* n;
        explicit Counter(int* c)
            : n(c)
        {
        }
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                ++*n;
            return false;
        }
    } counter(&presses);
    window.installEventFilter(&counter);
    const QPoint centre = window.mapToGlobal(QPoint(150, 100));
    ASSERT_EQ(QProcess::execute(xdotool,
                  { QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                      QStringLiteral("click"), QStringLiteral("1") }),
        0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses > 0; }, 20000));
    qApp->removeEventFilter(&guard);
    EXPECT_TRUE(guard.hasTrusted());
    EXPECT_EQ(guard.warningsLogged(), 0);
    const auto ahead = static_cast<std::int32_t>(guard.lastTrusted() - PointerTimestampGuard::systemTickCount());
    EXPECT_LE(ahead, 0); // stamped in the past of the tick, not in its future
}

} // namespace
