#pragma once
// The window operations of the frameless windows' own title bars, for QML (singleton
// "WindowChrome" of the module KX): minimize, maximize/restore through the window system's own
// state change, and fitting a restored window into its screen's work area.
#include <QObject>

class QQuickWindow;

namespace kx {

class WindowChrome : public QObject {
    Q_OBJECT
public:
    explicit WindowChrome(QObject* parent = nullptr);

    // Maximizes, or restores a maximized window. Nothing for a null window or one without a
    // native window yet.
    Q_INVOKABLE void toggleMaximize(QQuickWindow* window);
    // Minimizes. Nothing for a null window or one without a native window yet.
    Q_INVOKABLE void minimize(QQuickWindow* window);
    // Keeps a windowed (not minimized, maximized or full-screen) window's size and position inside
    // the available area of its screen; logs and moves only when something changes.
    Q_INVOKABLE void fitToWorkArea(QQuickWindow* window);

    // Registers the singleton in the module KX 1.0.
    static void registerQmlType();
};

} // namespace kx
