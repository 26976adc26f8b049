#pragma once

// The QML element that shows the composed preview: a framebuffer-object item whose renderer
// (PreviewRenderer) draws on the scene-graph render thread. On the GUI thread it holds what the
// renderer copies in synchronize, turns the view model's repaint signals into update() calls and
// follows the window's frame swaps.

#include "ui/preview/viewmodel/PreviewViewModel.h"

#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QQuickFramebufferObject>

#include <cstdint>

namespace kx {

class PreviewFboItem : public QQuickFramebufferObject {
    Q_OBJECT
    Q_PROPERTY(kx::PreviewViewModel* vm READ vm WRITE setVm NOTIFY vmChanged)
    Q_PROPERTY(QColor letterboxColor READ letterboxColor WRITE setLetterboxColor NOTIFY letterboxColorChanged)
    Q_PROPERTY(bool freezeDuringForeignPreview READ freezeDuringForeignPreview WRITE setFreezeDuringForeignPreview
            NOTIFY freezeDuringForeignPreviewChanged)

public:
    explicit PreviewFboItem(QQuickItem* parent = nullptr);
    ~PreviewFboItem() override;

    Renderer* createRenderer() const override;

    PreviewViewModel* vm() const { return m_vm; }
    void setVm(PreviewViewModel* vm);
    QColor letterboxColor() const { return m_letterboxColor; }
    void setLetterboxColor(const QColor& color);
    bool freezeDuringForeignPreview() const { return m_freezeDuringForeignPreview; }
    void setFreezeDuringForeignPreview(bool freeze);

    // Written by the renderer in every synchronize (GUI thread blocked).
    std::int64_t lastPresentedVideoUs() const { return m_lastPresentedVideoUs; }
    void setLastPresentedVideoUs(std::int64_t us) { m_lastPresentedVideoUs = us; }

    // How many update() calls the item has made for repaint reasons (for tests and diagnostics).
    std::int64_t repaintRequests() const { return m_repaintRequests; }

public slots:
    void onFrameSwapped();

signals:
    void vmChanged();
    void letterboxColorChanged();
    void freezeDuringForeignPreviewChanged();

private:
    void rewireFrameSwapped();
    void repaint(const char* reason);

    std::int64_t m_lastPresentedVideoUs = -1;
    QMetaObject::Connection m_frameSwappedConnection;
    QPointer<PreviewViewModel> m_vm;
    QColor m_letterboxColor { 28, 30, 33, 255 };
    bool m_freezeDuringForeignPreview = false;
    std::int64_t m_repaintRequests = 0;
};

// Registers PreviewFboItem (creatable) and PreviewViewModel (injected) with the QML module "KX".
void registerPreviewQmlTypes();

} // namespace kx
