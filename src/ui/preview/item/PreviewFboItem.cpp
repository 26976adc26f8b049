#include "ui/preview/item/PreviewFboItem.h"

#include "render/compositor/BodyFxTiming.h"
#include "session/EditorSession.h"
#include "ui/preview/renderer/PreviewRenderer.h"

#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <spdlog/spdlog.h>

#include <string>

namespace kx {

PreviewFboItem::PreviewFboItem(QQuickItem* parent)
    : QQuickFramebufferObject(parent)
{
    setMirrorVertically(true);
    connect(this, &QQuickItem::windowChanged, this, [this](QQuickWindow*) { rewireFrameSwapped(); });
}

PreviewFboItem::~PreviewFboItem()
{
    disconnect(m_frameSwappedConnection);
}

QQuickFramebufferObject::Renderer* PreviewFboItem::createRenderer() const
{
    spdlog::info("PreviewFboItem::createRenderer: spawning PreviewRenderer");
    return new PreviewRenderer();
}

void PreviewFboItem::repaint(const char* reason)
{
    if (spdlog::should_log(spdlog::level::debug)) {
        const bool playing = m_vm && m_vm->session() && m_vm->session()->isPlaying();
        bodyfx::tmpdbg::add(std::string("repaint.update.") + reason + (playing ? ".playing" : ".paused"), 1.0);
    }
    ++m_repaintRequests;
    update();
}

void PreviewFboItem::setVm(PreviewViewModel* vm)
{
    if (vm == m_vm)
        return;
    if (m_vm)
        disconnect(m_vm, nullptr, this, nullptr);
    m_vm = vm;
    if (vm) {
        connect(vm, &PreviewViewModel::frameAvailable, this, [this] {
            if (m_freezeDuringForeignPreview && m_vm && m_vm->session() && m_vm->session()->hasAlternatePlayback())
                return;
            repaint("frameAvailable");
        });
        connect(vm, &PreviewViewModel::canvasSizeChanged, this, [this] { repaint("canvasSizeChanged"); });
        connect(vm, &PreviewViewModel::textFontsInvalidated, this, [this] { repaint("textFontsInvalidated"); });
        spdlog::info("PreviewFboItem::setVm: wired frameAvailable + canvasSizeChanged -> update()");
    } else {
        spdlog::warn("PreviewFboItem::setVm: vm cleared");
    }
    spdlog::debug("[FBO-SEL] setVm: vm={} -- no direct selection coupling", vm != nullptr);
    emit vmChanged();
    update();
    rewireFrameSwapped();
}

void PreviewFboItem::setLetterboxColor(const QColor& color)
{
    if (color == m_letterboxColor)
        return;
    m_letterboxColor = color;
    emit letterboxColorChanged();
    repaint("letterboxColor");
}

void PreviewFboItem::setFreezeDuringForeignPreview(bool freeze)
{
    if (freeze == m_freezeDuringForeignPreview)
        return;
    m_freezeDuringForeignPreview = freeze;
    emit freezeDuringForeignPreviewChanged();
}

void PreviewFboItem::rewireFrameSwapped()
{
    disconnect(m_frameSwappedConnection);
    m_frameSwappedConnection = {};
    if (QQuickWindow* w = window())
        m_frameSwappedConnection
            = connect(w, &QQuickWindow::frameSwapped, this, &PreviewFboItem::onFrameSwapped, Qt::DirectConnection);
}

void PreviewFboItem::onFrameSwapped()
{
}

void registerPreviewQmlTypes()
{
    qmlRegisterType<PreviewFboItem>("KX", 1, 0, "PreviewFboItem");
    qmlRegisterUncreatableType<PreviewViewModel>("KX", 1, 0, "PreviewViewModel", "Injected by CompositionRoot");
}

} // namespace kx
