#include "app/window/WindowChrome.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

WindowChrome::WindowChrome(QObject* parent)
    : QObject(parent)
{
}

void WindowChrome::toggleMaximize(QQuickWindow* window)
{
    if (!window || !window->handle())
        return;
    const bool maximized = (window->windowStates() & Qt::WindowMaximized) != 0;
    window->setMouseGrabEnabled(false);
    if (maximized)
        window->showNormal();
    else
        window->showMaximized();
}

void WindowChrome::minimize(QQuickWindow* window)
{
    if (!window || !window->handle())
        return;
    window->setMouseGrabEnabled(false);
    window->showMinimized();
}

void WindowChrome::fitToWorkArea(QQuickWindow* window)
{
    if (!window || window->visibility() != QWindow::Windowed || !window->screen())
        return;
    const QRect work = window->screen()->availableGeometry();
    const QSize minimum = window->minimumSize();
    window->setMinimumSize(QSize(std::min(minimum.width(), work.width()), std::min(minimum.height(), work.height())));

    const QRect current = window->geometry();
    QRect fitted = current;
    fitted.setSize(QSize(std::min(current.width(), work.width()), std::min(current.height(), work.height())));
    const int maxLeft = work.left() + work.width() - fitted.width();
    if (fitted.left() > maxLeft)
        fitted.moveLeft(maxLeft);
    else if (fitted.left() < work.left())
        fitted.moveLeft(work.left());
    const int maxTop = work.top() + work.height() - fitted.height();
    if (fitted.top() > maxTop)
        fitted.moveTop(maxTop);
    else if (fitted.top() < work.top())
        fitted.moveTop(work.top());
    if (fitted == current)
        return;
    SPDLOG_INFO("WindowChrome: fit window {}x{}@{},{} into work area {}x{}@{},{}", current.width(), current.height(),
        current.x(), current.y(), work.width(), work.height(), work.x(), work.y());
    window->setGeometry(fitted);
}

void WindowChrome::registerQmlType()
{
    qmlRegisterSingletonType<WindowChrome>(
        "KX", 1, 0, "WindowChrome", [](QQmlEngine*, QJSEngine*) -> QObject* { return new WindowChrome; });
}

} // namespace kx
