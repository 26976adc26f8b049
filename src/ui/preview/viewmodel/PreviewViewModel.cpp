#include "ui/preview/viewmodel/PreviewViewModel.h"

#include "project/model/SubtitleItem.h"
#include "render/geometry/ViewMapping.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

#include <cmath>

namespace kx {

namespace {

constexpr int kDefaultCanvasW = 1920;
constexpr int kDefaultCanvasH = 1080;
constexpr int kSelectionDebounceMs = 150;

} // namespace

bool sameSelection(const SelectionSnapshot& a, const SelectionSnapshot& b)
{
    return a.overlayRectPx == b.overlayRectPx && a.canvasRectPx == b.canvasRectPx && a.clipId == b.clipId
        && a.rotationDeg == b.rotationDeg && a.sliceKind == b.sliceKind && a.textGridCell == b.textGridCell
        && a.transformable == b.transformable && a.frameVisible == b.frameVisible && a.mosaic == b.mosaic;
}

std::uint64_t fnv1a64(const std::string& bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

PreviewViewModel::PreviewViewModel(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_previewItemSize(-1, -1)
{
    m_frameRequestPool.setMaxThreadCount(1);
    if (!m_session) {
        spdlog::warn("PreviewViewModel: constructed with null session");
        return;
    }
    wireSession();
    spdlog::info("PreviewViewModel: connected playheadMsChanged -> frameAvailable");
}

PreviewViewModel::~PreviewViewModel()
{
    m_frameRequestPool.clear();
    m_frameRequestPool.waitForDone();
}

void PreviewViewModel::wireSession()
{
    EditorSession* s = m_session;
    // Order matters: a playhead change asks for a frame before the selection check runs.
    connect(s, &EditorSession::playheadMsChanged, this, [this] { requestRepaint("playheadMsChanged"); });
    connect(
        s, &EditorSession::previewFrameSourceChanged, this, [this] { requestRepaint("previewFrameSourceChanged"); });
    connect(s, &EditorSession::selectedClipIdChanged, this, &PreviewViewModel::selectedOverlayRectPxChanged);
    connect(
        s, &EditorSession::previewSelectionFrameVisibleChanged, this, &PreviewViewModel::selectedOverlayRectPxChanged);
    connect(s, &EditorSession::compositionSnapshotRebuilt, this, [this] {
        emit selectedOverlayRectPxChanged();
        requestRepaint("compositionSnapshotRebuilt");
    });
    connect(s, &EditorSession::clipChanged, this, [this] {
        emit selectedOverlayRectPxChanged();
        requestRepaint("clipChanged");
    });
    connect(s, &EditorSession::clipInserted, this, [this] {
        emit selectedOverlayRectPxChanged();
        requestRepaint("clipInserted");
    });
    m_selectionDebounceTimer.setSingleShot(true);
    m_selectionDebounceTimer.setInterval(kSelectionDebounceMs);
    connect(&m_selectionDebounceTimer, &QTimer::timeout, this, &PreviewViewModel::selectedOverlayRectPxChanged);
    connect(s, &EditorSession::subtitlesChanged, this, [this] {
        onSubtitlesChanged();
        requestRepaint("subtitlesChanged");
    });
    connect(s, &EditorSession::projectChanged, this, &PreviewViewModel::canvasSizeChanged);
    connect(s, &EditorSession::projectCanvasSizeChanged, this, &PreviewViewModel::canvasSizeChanged);
    connect(s, &EditorSession::projectChanged, this, &PreviewViewModel::selectedOverlayRectPxChanged);
    connect(s, &EditorSession::playheadMsChanged, this, &PreviewViewModel::onPlayheadMovedForSelection);
    connect(
        this, &PreviewViewModel::selectedOverlayRectPxChanged, this, [this] { m_lastSelection = captureSelection(); });
}

void PreviewViewModel::requestRepaint(const char* signalName)
{
    if (spdlog::should_log(spdlog::level::debug))
        spdlog::debug("repaint.req.{}.{}", signalName, m_session && m_session->isPlaying() ? "playing" : "paused");
    emit frameAvailable();
}

void PreviewViewModel::onPlayheadMovedForSelection()
{
    if (!sameSelection(captureSelection(), m_lastSelection))
        emit selectedOverlayRectPxChanged();
}

void PreviewViewModel::onSubtitlesChanged()
{
    if (selectedTextChangedSinceLast()) {
        m_selectionDebounceTimer.start();
        return;
    }
    m_selectionDebounceTimer.stop();
    emit selectedOverlayRectPxChanged();
}

bool PreviewViewModel::selectedTextChangedSinceLast()
{
    const QString uuid = m_session ? m_session->selectedClipId() : QString();
    const SubtitleItem* item = uuid.isEmpty() ? nullptr : m_session->findSubtitleItem(uuid.toStdString());
    bool changed = false;
    std::uint64_t hash = 0;
    if (item) {
        hash = fnv1a64(item->content);
        changed = m_watchedSubtitleUuid == uuid && hash != m_watchedSubtitleTextHash;
    }
    m_watchedSubtitleUuid = item ? uuid : QString();
    m_watchedSubtitleTextHash = hash;
    return changed;
}

void PreviewViewModel::setPreviewItemSize(const QSize& size)
{
    if (size.width() == m_previewItemSize.width() && size.height() == m_previewItemSize.height())
        return;
    m_previewItemSize = size;
    spdlog::trace("[{}] previewItemSize={}x{}", "setPreviewItemSize", size.width(), size.height());
    emit previewItemSizeChanged();
    emit selectedOverlayRectPxChanged();
}

QSize PreviewViewModel::canvasSize() const
{
    if (m_session && m_session->hasProject())
        return m_session->projectCanvasSize();
    return { kDefaultCanvasW, kDefaultCanvasH };
}

bool PreviewViewModel::previewSelectionFrameVisible() const
{
    return m_session && m_session->previewSelectionFrameVisible();
}

QString PreviewViewModel::selectedClipId() const
{
    return m_session ? m_session->selectedClipId() : QString();
}

void PreviewViewModel::setEditingTextSliceUuid(const QString& uuid)
{
    if (uuid == m_editingTextSliceUuid)
        return;
    m_editingTextSliceUuid = uuid;
    emit editingTextSliceUuidChanged();
}

void PreviewViewModel::setHasGlsl420(bool value)
{
    if (value == m_hasGlsl420)
        return;
    m_hasGlsl420 = value;
    emit hasGlsl420Changed();
}

void PreviewViewModel::setGlUnsupported(bool value)
{
    if (value == m_glUnsupported)
        return;
    m_glUnsupported = value;
    emit glUnsupportedChanged();
}

void PreviewViewModel::onFontLibraryChanged()
{
    m_fontGeneration.fetch_add(1, std::memory_order_acq_rel);
    emit textFontsInvalidated();
}

QRectF PreviewViewModel::fittedCanvasRect() const
{
    const QSize c = canvasSize();
    const LayerRectF f = fitCanvasInView(m_previewItemSize.width(), m_previewItemSize.height(), c.width(), c.height());
    return { f.x, f.y, f.w, f.h };
}

QPointF PreviewViewModel::previewPxToCanvasNorm(const QPointF& itemPx) const
{
    const QSize c = canvasSize();
    const ViewPoint p = viewToNormalizedPoint(
        itemPx.x(), itemPx.y(), m_previewItemSize.width(), m_previewItemSize.height(), c.width(), c.height());
    return { p.x, p.y };
}

QPointF PreviewViewModel::canvasNormToPreviewPx(const QPointF& norm) const
{
    const QSize c = canvasSize();
    const ViewPoint p = normalizedToViewPoint(
        norm.x(), norm.y(), m_previewItemSize.width(), m_previewItemSize.height(), c.width(), c.height());
    return { p.x, p.y };
}

QRectF PreviewViewModel::canvasRectPxToPreviewPx(const QRectF& r) const
{
    const QSize c = canvasSize();
    const LayerRect rounded { static_cast<std::int32_t>(std::lround(r.x())),
        static_cast<std::int32_t>(std::lround(r.y())), static_cast<std::int32_t>(std::lround(r.width())),
        static_cast<std::int32_t>(std::lround(r.height())) };
    const LayerRectF v
        = canvasRectToView(rounded, m_previewItemSize.width(), m_previewItemSize.height(), c.width(), c.height());
    return { v.x, v.y, v.w, v.h };
}

SelectionSnapshot PreviewViewModel::captureSelection() const
{
    SelectionSnapshot s;
    if (!m_session)
        return s;
    const QString uuid = m_session->selectedClipId();
    s.frameVisible = m_session->previewSelectionFrameVisible();
    if (uuid.isEmpty())
        return s;
    // The rectangles, rotation, kind, grid cell and the transformable and mosaic flags come from
    // the on-canvas selection queries; until those exist the snapshot tracks id and visibility.
    s.clipId = uuid;
    return s;
}

} // namespace kx
