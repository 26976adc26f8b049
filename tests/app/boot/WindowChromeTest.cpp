// Window chrome on the virtual screen: fitting into the work area, and minimize/maximize through
// the window's own state.
#include "app/window/WindowChrome.h"
#include "support/LogCapture.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(WindowChrome, FitsWindowedWindowsIntoTheWorkArea)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QRect start;
        QRect expected;
    };
    const Case cases[] = {
        { "inside", QRect(work.x() + 100, work.y() + 100, 400, 300), QRect(work.x() + 100, work.y() + 100, 400, 300) },
        { "past the bottom", QRect(work.x() + 100, work.bottom() - 100, 400, 300),
            QRect(work.x() + 100, work.y() + work.height() - 300, 400, 300) },
        { "past the right", QRect(work.right() - 50, work.y() + 10, 400, 300),
            QRect(work.x() + work.width() - 400, work.y() + 10, 400, 300) },
        { "left of the area", QRect(work.x() - 80, work.y() + 10, 400, 300), QRect(work.x(), work.y() + 10, 400, 300) },
        { "wider than the area", QRect(work.x() + 50, work.y() + 20, work.width() + 300, 300),
            QRect(work.x(), work.y() + 20, work.width(), 300) },
    };
    kx::WindowChrome chrome;
    for (const Case& c : cases) {
        QQuickWindow window;
        window.setFlag(Qt::FramelessWindowHint);
        if (c.start.width() > work.width())
            window.setMinimumSize(QSize(work.width() + 200, 100)); // must be lowered first
        window.setGeometry(c.start);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000)) << c.name;
        window.setGeometry(c.start);
        kx::test::LogCapture log;
        chrome.fitToWorkArea(&window);
        EXPECT_EQ(window.geometry(), c.expected) << c.name;
        EXPECT_EQ(log.count("WindowChrome: fit window"), c.start == c.expected ? 0 : 1) << c.name;
        EXPECT_LE(window.minimumWidth(), work.width()) << c.name;
    }
}

TEST(WindowChrome, LeavesMaximizedMinimizedAndUnshownWindowsAlone)
{
    kx::WindowChrome chrome;
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect outside(work.right() - 20, work.bottom() - 20, 400, 300);
    for (const Qt::WindowState state : { Qt::WindowMaximized, Qt::WindowMinimized, Qt::WindowFullScreen }) {
        QQuickWindow window;
        window.setGeometry(outside);
        window.setWindowState(state);
        window.show();
        QTest::qWait(50);
        // Without a window manager a state may not take effect; only a window in that state counts.
        if (window.visibility() == QWindow::Windowed)
            continue;
        const QRect before = window.geometry();
        chrome.fitToWorkArea(&window);
        EXPECT_EQ(window.geometry(), before) << state;
    }
    QQuickWindow unshown;
    unshown.setGeometry(outside);
    chrome.fitToWorkArea(&unshown);
    EXPECT_EQ(unshown.geometry(), outside);
    chrome.fitToWorkArea(nullptr);
    chrome.minimize(nullptr);
    chrome.toggleMaximize(nullptr);

    // Without a native window yet, minimize and maximize do nothing.
    QQuickWindow hidden;
    chrome.toggleMaximize(&hidden);
    chrome.minimize(&hidden);
    EXPECT_EQ(hidden.windowStates(), Qt::WindowNoState);
    EXPECT_FALSE(hidden.isVisible());
}

TEST(WindowChrome, TogglesMaximizeAndMinimizes)
{
    kx::WindowChrome chrome;
    QQuickWindow window;
    window.setGeometry(200, 200, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
    chrome.toggleMaximize(&window);
    EXPECT_TRUE(window.windowStates() & Qt::WindowMaximized);
    chrome.toggleMaximize(&window);
    EXPECT_FALSE(window.windowStates() & Qt::WindowMaximized);
    chrome.minimize(&window);
    EXPECT_TRUE(window.windowStates() & Qt::WindowMinimized);
}

} // namespace
